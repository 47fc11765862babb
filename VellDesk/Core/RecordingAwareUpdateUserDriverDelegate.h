#pragma once

#include <functional>

namespace vell {

// Keeps the updater's prompts away while a recording runs or is being
// saved, and remembers that a check or a prompt was held back, so that it
// can run once the recording is over. Main thread only.
class RecordingAwareUpdateUserDriverDelegate final {
public:
    // `isRecordingActive` is asked afresh at every question.
    explicit RecordingAwareUpdateUserDriverDelegate(std::function<bool()> isRecordingActive)
        : m_isRecordingActive(std::move(isRecordingActive))
    {
    }

    bool isRecordingActive() const { return m_isRecordingActive && m_isRecordingActive(); }
    // A check or a prompt is still owed to the user.
    bool hasDeferredUpdateCheck() const { return m_hasDeferredUpdateCheck; }
    void setHasDeferredUpdateCheck(bool deferred) { m_hasDeferredUpdateCheck = deferred; }

    // The updater's questions and notices.
    bool supportsGentleScheduledUpdateReminders() const { return true; }
    // Whether a scheduled update may be shown now (the focus flag is not used).
    bool shouldHandleShowingScheduledUpdate(bool immediateFocus) const;
    // The updater will, or will not, show the update itself.
    void willHandleShowingUpdate(bool handleShowingUpdate);
    void didReceiveUserAttention();
    void willFinishUpdateSession();

private:
    std::function<bool()> m_isRecordingActive;
    bool m_hasDeferredUpdateCheck = false;
};

} // namespace vell
