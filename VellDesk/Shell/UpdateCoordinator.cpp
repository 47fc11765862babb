/*
 * Holds back update checks while a recording is active. A request made then only sets a flag on
 * the delegate, which the report of the recording's end turns into one check. The menu's path
 * drops the check instead.
 */
#include "Shell/UpdateCoordinator.h"

#include "Shell/SoftwareUpdater.h"

namespace vell {

// m_isRecordingActive is declared before m_delegate, so the copy is taken before the move.
UpdateCoordinator::UpdateCoordinator(SoftwareUpdater& updater, std::function<bool()> isRecordingActive, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_isRecordingActive(isRecordingActive)
    , m_delegate(std::move(isRecordingActive))
{
}

bool UpdateCoordinator::isUpdaterAvailable() const
{
    return m_updater.isAvailable();
}

void UpdateCoordinator::checkForUpdatesRequested()
{
    if (m_isRecordingActive()) {
        m_delegate.hasDeferredUpdateCheck = true;
        return;
    }
    m_updater.checkForUpdates();
}

void UpdateCoordinator::recordingActiveChanged(bool isActive)
{
    if (isActive)
        return;
    // Several deferred requests share this flag and give one check.
    if (m_delegate.hasDeferredUpdateCheck && !m_delegate.isRecordingActive()) {
        m_delegate.hasDeferredUpdateCheck = false;
        m_updater.checkForUpdates();
    }
}

void UpdateCoordinator::betaChannelChanged()
{
    m_updater.resetUpdateCycle();
}

void UpdateCoordinator::checkForUpdatesFromMenu()
{
    if (!m_isRecordingActive())
        m_updater.checkForUpdates();
}

} // namespace vell
