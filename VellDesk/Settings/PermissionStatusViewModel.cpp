/*
 * Keeps a snapshot of the microphone, accessibility and system audio permissions and runs the
 * actions that move each one on. refresh() re-reads the states and emits `changed`; the three
 * request actions also start a poll, so that a grant made in the system's own settings is noticed.
 * System audio is not read from the probe: its state follows from two flags left by the last
 * capture preflight.
 */
#include "Settings/PermissionStatusViewModel.h"

#include "Core/Detached.h"
#include "Core/PermissionProbe.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Settings/SettingsDictation.h"

#include <QTimer>

namespace vell {

PermissionStatusViewModel::PermissionStatusViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // From here on the clock is never null, so the timer code uses it unchecked.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    // Only the microphone is read here; accessibility stays at denied until the first refresh().
    m_hasMicrophone
        = m_services.probe && m_services.probe->microphoneStatus() == PermissionProbe::MicrophoneStatus::authorized;
    m_systemAudio = SystemAudioReadinessPolicy::status(m_services.systemAudioSupported, false, false);
}

PermissionStatusViewModel::~PermissionStatusViewModel()
{
    // A pending tick captures `this`, so it must be cancelled before the object goes.
    stopPolling();
}

bool PermissionStatusViewModel::hasRequiredDictationPermissions() const
{
    return m_hasMicrophone && m_accessibility == InputPermission::Status::granted;
}

void PermissionStatusViewModel::setSystemAudioSupported(bool supported)
{
    m_services.systemAudioSupported = supported;
    refresh();
}

// Without a probe the last known states are kept. `changed` is emitted even when nothing differs.
void PermissionStatusViewModel::refresh()
{
    if (m_services.probe) {
        m_hasMicrophone = m_services.probe->microphoneStatus() == PermissionProbe::MicrophoneStatus::authorized;
        m_accessibility = m_services.probe->isAccessibilityTrusted() ? InputPermission::Status::granted
                                                                     : InputPermission::Status::denied;
        m_session = m_services.probe->sessionCapabilities();
    }
    m_systemAudio = SystemAudioReadinessPolicy::status(
        m_services.systemAudioSupported, m_preflightPassed, m_triggeredOpenSettings);
    if (m_services.dictation) {
        if (m_services.dictation->isHotkeyMonitoringRunning())
            m_services.dictation->installGlobalMonitors();
        m_services.dictation->refreshHotkeyMonitoring();
    }
    // Runs after the states are read, so the grant that completes the pair ends the poll in the
    // same pass. System audio plays no part in this.
    if (hasRequiredDictationPermissions())
        stopPolling();
    Q_EMIT changed();
}

void PermissionStatusViewModel::startPolling()
{
    // Leaves at most one tick pending: a second action restarts the one-second wait instead of
    // adding another timer.
    stopPolling();
    scheduleTick();
}

void PermissionStatusViewModel::scheduleTick()
{
    m_pollTimer = m_services.clock->scheduleAfter(kPollInterval, [this] {
        // This timer has fired, so its id is dropped before the next is stored. The next tick is
        // armed before the queued refresh runs, which lets that refresh cancel it once both
        // permissions are granted.
        m_pollTimer = 0;
        scheduleTick();
        // The tick only queues the refresh, as a repeating timer's would.
        QTimer::singleShot(0, this, [this] { refresh(); });
    });
}

void PermissionStatusViewModel::stopPolling()
{
    if (m_pollTimer != 0)
        m_services.clock->cancel(m_pollTimer);
    m_pollTimer = 0;
}

void PermissionStatusViewModel::requestMicrophone()
{
    startPolling();
    // A missing probe counts as denied. The request branch is therefore reached only with a probe,
    // which microphoneRequest() relies on.
    const auto status
        = m_services.probe ? m_services.probe->microphoneStatus() : PermissionProbe::MicrophoneStatus::denied;
    switch (status) {
    case PermissionProbe::MicrophoneStatus::notDetermined:
        startDetached(microphoneRequest());
        return;
    case PermissionProbe::MicrophoneStatus::authorized:
        refresh();
        return;
    case PermissionProbe::MicrophoneStatus::restricted:
    case PermissionProbe::MicrophoneStatus::denied:
        revealApplication();
        openSettings(kMicrophonePane);
        refresh();
        return;
    }
}

QCoro::Task<void> PermissionStatusViewModel::microphoneRequest()
{
    auto alive = m_lifetime.alive();
    auto granted = co_await captured(m_services.probe->requestMicrophoneAccess());
    if (!alive)
        co_return;
    refresh();
    // failed() is tested before value() is read; a failed request and a refusal both lead to the
    // settings pane.
    if (granted.failed() || !granted.value()) {
        revealApplication();
        openSettings(kMicrophonePane);
    }
}

void PermissionStatusViewModel::requestAccessibility()
{
    startPolling();
    // The input service is preferred and the probe is the fallback, as in openSettings() and
    // revealApplication().
    if (m_services.input)
        m_services.input->requestAccessibility();
    else if (m_services.probe)
        m_services.probe->requestAccessibility();
    revealApplication();
    openSettings(kAccessibilityPane);
}

void PermissionStatusViewModel::testSystemAudio()
{
    startPolling();
    // A second press during a capture only restarts the poll.
    if (m_requestingSystemAudio)
        return;
    if (!m_services.systemAudioSupported || !m_services.preflight) {
        m_preflightPassed = false;
        refresh();
        return;
    }
    // Set before the coroutine starts, and cleared on both outcomes: in handlePreflightResult() on
    // success, in fallBackToSystemAudioSettings() otherwise.
    m_requestingSystemAudio = true;
    Q_EMIT changed();
    startDetached(systemAudioPreflight());
}

QCoro::Task<void> PermissionStatusViewModel::systemAudioPreflight()
{
    auto alive = m_lifetime.alive();
    auto received = co_await captured(m_services.preflight(kPreflightTimeoutSeconds));
    if (!alive)
        co_return;
    // An exception is reported as an error, while a capture without buffers leaves only a
    // breadcrumb; both end in the settings fallback.
    if (received.failed()) {
        CrashReporting::captureError(received.error(),
            CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("systemAudioSettingsPreflight") } });
        fallBackToSystemAudioSettings();
        co_return;
    }
    handlePreflightResult(received.value());
}

void PermissionStatusViewModel::handlePreflightResult(bool receivedBuffers)
{
    // The 3000 is kPreflightTimeoutSeconds, 3.0, in milliseconds, written out by hand; the two
    // have to change together.
    const CrashReporting::Extras timing { { QStringLiteral("timeoutMs"), 3000 } };
    if (!receivedBuffers) {
        CrashReporting::addBreadcrumb(QStringLiteral("permission"),
            QStringLiteral("system audio settings preflight produced no buffers"), CrashReporting::Level::warning,
            timing);
        fallBackToSystemAudioSettings();
        return;
    }
    CrashReporting::addBreadcrumb(QStringLiteral("permission"),
        QStringLiteral("system audio settings preflight received buffers"), CrashReporting::Level::info, timing);
    m_preflightPassed = true;
    m_triggeredOpenSettings = false;
    m_requestingSystemAudio = false;
    refresh();
}

void PermissionStatusViewModel::fallBackToSystemAudioSettings()
{
    // The flags are set before refresh(), which passes them to the readiness policy.
    m_preflightPassed = false;
    m_triggeredOpenSettings = true;
    m_requestingSystemAudio = false;
    refresh();
    revealApplication();
    openSettings(kAudioCapturePane);
}

void PermissionStatusViewModel::openSettings(const QString& pane)
{
    if (m_services.input)
        m_services.input->openSystemSettings(pane);
    else if (m_services.probe)
        m_services.probe->openSettings(pane);
}

void PermissionStatusViewModel::revealApplication()
{
    if (m_services.input)
        m_services.input->revealAppInFinder();
    else if (m_services.probe)
        m_services.probe->revealApplication();
}

void PermissionStatusViewModel::relaunch()
{
    if (m_services.input)
        m_services.input->relaunchApp();
}

// Answers false without trying when there is no input service.
bool PermissionStatusViewModel::resetAllPermissions()
{
    return m_services.input && m_services.input->resetAllPermissions();
}

} // namespace vell

#include "moc_PermissionStatusViewModel.cpp"
