#pragma once

#include "Shell/RecordingAwareUpdateUserDriverDelegate.h"

#include <QObject>

namespace vell {

class SoftwareUpdater;

// The application's side of the update policy: a manual check runs at once
// or after the recording; the owed check runs once when recording stops
// being active; a changed beta choice resets the update cycle.
class UpdateCoordinator final : public QObject {
    Q_OBJECT
public:
    UpdateCoordinator(SoftwareUpdater& updater, std::function<bool()> isRecordingActive, QObject* parent = nullptr);

    RecordingAwareUpdateUserDriverDelegate& userDriverDelegate() { return m_delegate; }
    bool isUpdaterAvailable() const;

    void checkForUpdatesRequested();
    // Only changes count, not the first value.
    void recordingActiveChanged(bool isActive);
    void betaChannelChanged();
    // The menu's item: never shown while recording, so no deferral.
    void checkForUpdatesFromMenu();

private:
    SoftwareUpdater& m_updater;
    std::function<bool()> m_isRecordingActive;
    RecordingAwareUpdateUserDriverDelegate m_delegate;
};

} // namespace vell
