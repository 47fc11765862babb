#pragma once

#include "Onboarding/OnboardingPermissionState.h"
#include "Onboarding/OnboardingSlide.h"

class QLabel;
class QPushButton;

namespace vell {

class PermissionRow;

// The permission page: a title and one row per permission (Microphone,
// Accessibility, System Audio) with its state and the control that moves it
// forward, the restart hint once the user was sent to settings for a
// permission still missing, and a card that names the next step. It shows
// what the flow hands it and tells the flow what the user chose; it asks nothing itself.
class OnboardingPermissionSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    OnboardingPermissionSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent = nullptr);

    void setState(const OnboardingPermissionState& state);
    const OnboardingPermissionState& state() const { return m_state; }

    // The next-step card's heading key and symbol, and its guidance key.
    struct Step {
        const char* headingKey;
        QString symbol;
    };
    static Step nextStep(const OnboardingPermissionState& state);
    static const char* guidanceKey(const OnboardingPermissionState& state);

Q_SIGNALS:
    void microphonePermissionRequested();
    void accessibilitySettingsRequested();
    void systemAudioPermissionRequested();
    // The system-audio row's restart, or the restart hint.
    void restartForPermissionRefreshRequested();

protected:
    void retranslate() override;

private:
    OnboardingPermissionState m_state;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    PermissionRow* m_microphone = nullptr;
    PermissionRow* m_accessibility = nullptr;
    PermissionRow* m_systemAudio = nullptr;
    QPushButton* m_restartHint = nullptr;
    QLabel* m_stepSymbol = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_guidance = nullptr;
    QList<QLabel*> m_lineSymbols;
    QList<QLabel*> m_lines;
};

} // namespace vell
