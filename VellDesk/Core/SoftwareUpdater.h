#pragma once

namespace vell {

class BetaChannelUpdaterDelegate;
class RecordingAwareUpdateUserDriverDelegate;

// The application's updater: it finds and offers updates on its own
// schedule, asking the channel delegate which channels it may offer and
// the user-driver delegate whether it may show a scheduled update now, and
// telling the latter what it did. The update policy starts it once, with
// both delegates, and asks it for a check the user wants and for a new
// update cycle when the channel choice changes.
class SoftwareUpdater {
public:
    struct Delegates {
        BetaChannelUpdaterDelegate* updater = nullptr;
        RecordingAwareUpdateUserDriverDelegate* userDriver = nullptr;
    };

    virtual ~SoftwareUpdater() = default;
    // Starts the updater's schedule with the delegates it asks; called once.
    virtual void start(Delegates delegates) = 0;
    // A check the user asked for, shown with the updater's own interface.
    virtual void checkForUpdates() = 0;
    // Starts the schedule afresh, so that its next check asks the channel
    // delegate again.
    virtual void resetUpdateCycle() = 0;
};

} // namespace vell
