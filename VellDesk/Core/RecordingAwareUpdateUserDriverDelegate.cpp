/*
 * Answers the updater from the current recording state and keeps one flag for an owed check: a
 * held-back prompt sets it, the user's attention clears it, and a session's end clears it only
 * outside a recording.
 */
#include "Core/RecordingAwareUpdateUserDriverDelegate.h"

namespace vell {

bool RecordingAwareUpdateUserDriverDelegate::shouldHandleShowingScheduledUpdate(bool /*immediateFocus*/) const
{
    return !isRecordingActive();
}

void RecordingAwareUpdateUserDriverDelegate::willHandleShowingUpdate(bool handleShowingUpdate)
{
    if (!handleShowingUpdate)
        m_hasDeferredUpdateCheck = true;
}

void RecordingAwareUpdateUserDriverDelegate::didReceiveUserAttention()
{
    m_hasDeferredUpdateCheck = false;
}

void RecordingAwareUpdateUserDriverDelegate::willFinishUpdateSession()
{
    // During a recording the owed check stays owed.
    if (!isRecordingActive())
        m_hasDeferredUpdateCheck = false;
}

} // namespace vell
