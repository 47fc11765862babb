#pragma once

#include "Onboarding/OnboardingSlide.h"

class QLabel;

namespace vell {

// The page that says in three cards what the application is for: one inbox,
// folders across it, and the assistant over what was saved.
class OnboardingValuePropsSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    OnboardingValuePropsSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    struct Card {
        QLabel* symbol;
        QLabel* tag;
        QLabel* title;
        QLabel* body;
    };
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    std::vector<Card> m_cards;
};

} // namespace vell
