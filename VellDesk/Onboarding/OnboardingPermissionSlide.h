#pragma once

#include "Onboarding/OnboardingPermissionState.h"
#include "Onboarding/OnboardingSlide.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The gaps and the title's lines for the room the page has: as drawn by
    // default where the scrolling area is tall enough, closer together on a
    // small screen, where a wide page also gives the rows more of its width
    // while a restart is asked for.
    void applySpacing();
    void fit();

    OnboardingPermissionState m_state;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_left = nullptr;
    QHBoxLayout* m_columns = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    QVBoxLayout* m_cardLines = nullptr;
    bool m_compact = false;
    bool m_widened = false;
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
