#pragma once

#include <functional>

namespace vell {

// Keeps update prompts away while a recording runs or is being saved, and
// remembers a check that was held back.
class RecordingAwareUpdateUserDriverDelegate final {
public:
    explicit RecordingAwareUpdateUserDriverDelegate(std::function<bool()> isRecordingActive)
        : m_isRecordingActive(std::move(isRecordingActive))
    {
    }

    bool isRecordingActive() const { return m_isRecordingActive(); }
    bool hasDeferredUpdateCheck = false;

    bool supportsGentleScheduledUpdateReminders() const { return true; }
    bool shouldHandleShowingScheduledUpdate() const { return !m_isRecordingActive(); }
    void willHandleShowingUpdate(bool handleShowingUpdate)
    {
        if (!handleShowingUpdate)
            hasDeferredUpdateCheck = true;
    }
    void didReceiveUserAttention() { hasDeferredUpdateCheck = false; }
    void willFinishUpdateSession()
    {
        if (!m_isRecordingActive())
            hasDeferredUpdateCheck = false;
    }

private:
    std::function<bool()> m_isRecordingActive;
};

} // namespace vell
