/*
 * Connects recording activity, the beta setting and requests for a check to the updater. A request
 * during a recording becomes a flag on the user-driver delegate, and the change from active to
 * inactive turns that flag into one check.
 */
#include "Core/UpdatePolicy.h"

#include "Core/AppEvents.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/RecorderState.h"
#include "Core/SoftwareUpdater.h"

namespace vell {

UpdatePolicy::UpdatePolicy(
    AppState& state, AppSettings& settings, AppEvents& events, SoftwareUpdater& updater, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_updater(updater)
    , m_updaterDelegate(settings)
    , m_userDriverDelegate([&state] { return state.isRecordingActive(); })
    , m_wasRecordingActive(state.isRecordingActive())
{
    // The updater receives pointers to members of this object, so it must not use them once this
    // object is gone.
    m_updater.start({ &m_updaterDelegate, &m_userDriverDelegate });
    // Only a change counts: the value found at start resets nothing.
    connect(&settings, &AppSettings::receiveBetaUpdatesChanged, this, [this] { m_updater.resetUpdateCycle(); });
    // Either object may announce the change; recordingActivityChanged compares with the last known
    // value, so a second signal for the same change does nothing.
    connect(&state, &AppState::changed, this, &UpdatePolicy::recordingActivityChanged);
    connect(&state.recordingViewModel(), &RecorderState::changed, this, &UpdatePolicy::recordingActivityChanged);
    connect(&events, &AppEvents::checkForUpdatesRequested, this, &UpdatePolicy::checkRequested);
}

void UpdatePolicy::checkForUpdates()
{
    m_updater.checkForUpdates();
}

void UpdatePolicy::checkRequested()
{
    if (m_state.isRecordingActive()) {
        m_userDriverDelegate.setHasDeferredUpdateCheck(true);
        return;
    }
    m_updater.checkForUpdates();
}

void UpdatePolicy::recordingActivityChanged()
{
    const bool active = m_state.isRecordingActive();
    if (active == m_wasRecordingActive)
        return;
    m_wasRecordingActive = active;
    // The flag stays set on this return, so a check still owed waits for the next end of a
    // recording.
    if (active || !m_userDriverDelegate.hasDeferredUpdateCheck() || m_userDriverDelegate.isRecordingActive())
        return;
    // Cleared before the check starts: the check may ask the delegate again.
    m_userDriverDelegate.setHasDeferredUpdateCheck(false);
    m_updater.checkForUpdates();
}

} // namespace vell

#include "moc_UpdatePolicy.cpp"
