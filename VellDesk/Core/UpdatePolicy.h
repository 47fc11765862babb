#pragma once

#include "Core/BetaChannelUpdaterDelegate.h"
#include "Core/RecordingAwareUpdateUserDriverDelegate.h"

#include <QObject>

namespace vell {

class AppEvents;
class AppSettings;
class AppState;
class SoftwareUpdater;

// The application's side of the update policy: updates never interrupt a
// recording. Starts the updater with its two delegates; a check asked for
// (AppEvents::checkForUpdatesRequested) while a recording is active is only
// owed, as is a scheduled update the user-driver delegate held back, and
// the owed check runs once when the recording is over; a change of the
// beta-channel setting starts the update cycle afresh. Main thread only.
class UpdatePolicy final : public QObject {
    Q_OBJECT
public:
    UpdatePolicy(
        AppState& state, AppSettings& settings, AppEvents& events, SoftwareUpdater& updater, QObject* parent = nullptr);

    const BetaChannelUpdaterDelegate& updaterDelegate() const { return m_updaterDelegate; }
    RecordingAwareUpdateUserDriverDelegate& userDriverDelegate() { return m_userDriverDelegate; }

    // "Check for Updates…" (disabled while a recording is active).
    void checkForUpdates();

private:
    void recordingActivityChanged();
    void checkRequested();

    AppState& m_state;
    SoftwareUpdater& m_updater;
    BetaChannelUpdaterDelegate m_updaterDelegate;
    RecordingAwareUpdateUserDriverDelegate m_userDriverDelegate;
    bool m_wasRecordingActive = false;
};

} // namespace vell
