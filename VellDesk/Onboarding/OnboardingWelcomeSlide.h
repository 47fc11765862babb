#pragma once

#include "Onboarding/OnboardingSlide.h"

class QLabel;
class QPushButton;

namespace vell {

// The first page: the application's icon, a greeting, and the switch between
// an English and a Russian interface, which takes effect at once. The option
// showing the language texts are in now is marked ("selected" property).
class OnboardingWelcomeSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    OnboardingWelcomeSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent = nullptr);

    // The icon's side, its shadow's blur radius and drop, and the extra
    // space between the subtitle's lines.
    static constexpr int kIconSide = 104;
    static constexpr int kShadowRadius = 12;
    static constexpr int kShadowOffset = 8;
    static constexpr int kSubtitleLineGap = 3;

protected:
    void retranslate() override;

private:
    LanguageManager& m_manager;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_prompt = nullptr;
    QPushButton* m_english = nullptr;
    QPushButton* m_russian = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace vell
