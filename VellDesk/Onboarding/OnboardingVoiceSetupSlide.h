#pragma once

#include "Onboarding/OnboardingSlide.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vell {

class APIClient;
class VellGhostButton;
class VellPrimaryButton;
class VoiceEnrollmentRecorder;

// The optional last page after sign-in: a short script to read aloud, a take
// recorded with its own recorder, and the take sent to the service for a
// voice signature, or skipped. Either way the page ends asking to advance.
class OnboardingVoiceSetupSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    // Takes ownership of `recorder`.
    OnboardingVoiceSetupSlide(LanguageManager& language, AppSettings& appSettings, VoiceEnrollmentRecorder* recorder,
        std::function<APIClient*()> apiClient, QWidget* parent = nullptr);

    VoiceEnrollmentRecorder& recorder() const { return *m_recorder; }
    void setHasMicrophonePermission(bool granted);
    void toggleRecording();
    void skip();
    void useTake();
    // The status line under the microphone button.
    QString statusLine() const;
    // Whether the page offers a recorded take ("Use this take" is its
    // primary action then).
    bool offersTake() const;
    // Return on the page: "Use this take" while it is offered and enabled.
    void pressDefaultAction();

Q_SIGNALS:
    // The take was sent, or the page skipped.
    void advanceRequested();
    void takeOfferChanged();

protected:
    void retranslate() override;
    void activeChanged(bool active) override;

private:
    VoiceEnrollmentRecorder* m_recorder;
    std::function<APIClient*()> m_apiClient;
    bool m_hasMicrophonePermission = false;
    bool m_offersTake = false;
    QLabel* m_title = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_script = nullptr;
    QPushButton* m_micButton = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    VellGhostButton* m_skip = nullptr;
    VellGhostButton* m_reRecord = nullptr;
    VellPrimaryButton* m_useTake = nullptr;
    QLabel* m_privacy = nullptr;
};

} // namespace vell
