#pragma once

#include "Onboarding/OnboardingSlide.h"

class QLabel;

namespace vell {

class DictationLanguageStore;
class LanguagePickerView;
class OnboardingDictation;

// The dictation-language page: the shared picker over the language store;
// every change asks the dictation engine to prefetch a session for the new
// language ("onboarding_language_changed").
class OnboardingLanguagesSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    static inline const QString kPrefetchReason = QStringLiteral("onboarding_language_changed");

    OnboardingLanguagesSlide(LanguageManager& language, AppSettings& appSettings, DictationLanguageStore& store,
        OnboardingDictation* dictation, QWidget* parent = nullptr);

    LanguagePickerView* picker() const { return m_picker; }

protected:
    void retranslate() override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    LanguagePickerView* m_picker = nullptr;
};

} // namespace vell
