#pragma once

#include "Core/SessionCapabilities.h"
#include "Dictation/Engine/InputPermission.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace vell {

class SettingsDictation;
class PermissionProbe;

// The settings window's own copy of the permission states: the microphone,
// dictation input (accessibility) and system audio, refreshed from the
// system, polled every second while the microphone or accessibility is
// missing, and moved on by the rows' actions. Lives on the main thread, as
// long as the settings screen stays open.
class PermissionStatusViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration kPollInterval = std::chrono::seconds(1);
    static constexpr double kPreflightTimeoutSeconds = 3.0;
    // The same panes the onboarding opens.
    static inline const QString& kMicrophonePane = OnboardingView::kMicrophonePane;
    static inline const QString& kAccessibilityPane = OnboardingView::kAccessibilityPane;
    static inline const QString& kAudioCapturePane = OnboardingView::kAudioCapturePane;

    struct Services {
        PermissionProbe* probe = nullptr;
        // Reveal, settings panes, the privacy reset and the relaunch; may be absent.
        InputPermission* input = nullptr;
        SettingsDictation* dictation = nullptr;
        Clock* clock = nullptr;
        // The short system-audio capture; answers whether a buffer arrived.
        std::function<QCoro::Task<bool>(double timeoutSeconds)> preflight;
        // Whether the default output can be recorded at all (it has a monitor).
        bool systemAudioSupported = true;
    };

    explicit PermissionStatusViewModel(Services services, QObject* parent = nullptr);
    ~PermissionStatusViewModel() override;

    bool hasMicrophonePermission() const { return m_hasMicrophone; }
    InputPermission::Status accessibilityStatus() const { return m_accessibility; }
    // The session, and where dictation input reaches in it.
    const SessionCapabilities& session() const { return m_session; }
    SystemAudioReadinessPolicy::Status systemAudioReadiness() const { return m_systemAudio; }
    bool isRequestingSystemAudioPermission() const { return m_requestingSystemAudio; }
    bool isPolling() const { return m_pollTimer != 0; }
    bool hasRequiredDictationPermissions() const;
    bool isSystemAudioSupported() const { return m_services.systemAudioSupported; }
    // Learned after the start: whether the default output has a monitor.
    void setSystemAudioSupported(bool supported);

    // Re-reads the states, reinstalls the hotkey monitors and stops the poll
    // once the microphone and accessibility are both granted.
    void refresh();
    void startPolling();
    void stopPolling();
    // The rows' actions.
    void requestMicrophone();
    void requestAccessibility();
    void testSystemAudio();
    void openSettings(const QString& pane);
    void relaunch();
    void revealApplication();
    // The privacy reset; this system has no privacy entries, so it reports
    // that and relaunches nothing. False when nothing was reset.
    bool resetAllPermissions();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> microphoneRequest();
    QCoro::Task<void> systemAudioPreflight();
    void handlePreflightResult(bool receivedBuffers);
    void fallBackToSystemAudioSettings();
    void scheduleTick();

    Services m_services;
    bool m_hasMicrophone = false;
    InputPermission::Status m_accessibility = InputPermission::Status::denied;
    SessionCapabilities m_session { SessionCapabilities::DisplayServer::x11, SessionCapabilities::Desktop::other,
        true };
    SystemAudioReadinessPolicy::Status m_systemAudio = SystemAudioReadinessPolicy::Status::setupNeeded;
    bool m_preflightPassed = false;
    bool m_triggeredOpenSettings = false;
    bool m_requestingSystemAudio = false;
    Clock::TimerId m_pollTimer = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
