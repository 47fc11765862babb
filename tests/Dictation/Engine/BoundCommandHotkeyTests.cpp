// The hotkey bound in the compositor: its press and release commands read by
// the watcher as the held key going down and up.
#include "Dictation/Engine/DictationHotkey.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Foundation/Async/VirtualClock.h"
#include "Platform/BoundCommandKeyMonitor.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vell;
using namespace std::chrono_literals;
using Command = BoundCommandKeyMonitor::Command;

namespace {

// A keyboard monitor that reports nothing but counts how it is driven.
class QuietKeyboard final : public KeyEventMonitor {
public:
    // Sets the flag and reports success in one step. The handler is dropped, so no key event can
    // come from here and whatever a test sees was caused by the commands.
    bool start(Handler) override { return running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // Keeps the last chord asked for, which shows whether the wrapping monitor passes the claim
    // on.
    void claimSpaceWhileHeld(KeyChord chord) override { claimed = std::move(chord); }
    bool running = false;
    KeyChord claimed;
};

// Wires the whole chain for one hotkey: commands go into the monitor, the monitor feeds the
// manager as if a key had moved, and the manager's signals are noted by name in seen. Monitor and
// manager share one virtual clock, so holds and taps last exactly as long as a test says.
struct Fixture {
    explicit Fixture(const char* hotkey)
    {
        auto keyboard = std::make_unique<QuietKeyboard>();
        // Taken before ownership moves into the monitor below. The pointer stays good for as long
        // as commands lives.
        quiet = keyboard.get();
        commands = std::make_unique<BoundCommandKeyMonitor>(std::move(keyboard), clock);
        manager = std::make_unique<GlobalHotkeyManager>(
            *commands, [] { return true; }, clock);
        const auto chosen = DictationHotkey::fromRawValue(QString::fromLatin1(hotkey));
        EXPECT_TRUE(chosen.has_value()) << hotkey;
        // The fallback lets the fixture finish after an unknown name, so the failed expectation
        // above is reported instead of an exception from an empty optional.
        manager->setHotkey(chosen.value_or(DictationHotkey::rightCommand));
        // Makes one slot per signal that appends the signal's name. The slots hold this fixture's
        // address, so the fixture must stay where it was built.
        const auto note = [this](const char* name) { return [this, name] { seen.emplace_back(name); }; };
        QObject::connect(manager.get(), &GlobalHotkeyManager::pushToTalkStarted, note("start"));
        QObject::connect(manager.get(), &GlobalHotkeyManager::pushToTalkStopped, note("stop"));
        QObject::connect(manager.get(), &GlobalHotkeyManager::handsFreeToggled, note("handsFree"));
        QObject::connect(manager.get(), &GlobalHotkeyManager::interrupted, note("interrupted"));
        QObject::connect(manager.get(), &GlobalHotkeyManager::cancelled, note("cancelled"));
        QObject::connect(manager.get(), &GlobalHotkeyManager::singleTapped, note("tap"));
        // Started last, once the hotkey is set and the signals are connected, so nothing can be
        // missed.
        manager->start();
    }

    VirtualClock clock;
    QuietKeyboard* quiet = nullptr;
    std::unique_ptr<BoundCommandKeyMonitor> commands;
    // Declared after commands and so destroyed before it, because the manager holds a reference to
    // the monitor.
    std::unique_ptr<GlobalHotkeyManager> manager;
    std::vector<std::string> seen;
};

} // namespace

// The bound commands stand for whichever hotkey is chosen, so each one must give the same single
// start and stop.
TEST(BoundCommandHotkeyTest, PressAndReleaseAreTheHeldKeyForEveryHotkey)
{
    for (const char* hotkey : { "right_command", "fn", "right_option", "left_option", "control_option" }) {
        SCOPED_TRACE(hotkey);
        Fixture f(hotkey);
        ASSERT_TRUE(f.commands->isRunning());
        EXPECT_TRUE(f.quiet->running) << "the X keyboard is still watched beside the commands";
        EXPECT_FALSE(f.quiet->claimed.empty()) << "the Space claim reaches the X keyboard";
        f.commands->handle(Command::press);
        f.commands->handle(Command::press); // a key binding's repeat
        // A press counts as a hold only once the threshold has passed; the extra 50 ms takes the
        // clock clearly beyond it.
        f.clock.advance(GlobalHotkeyManager::kHoldThreshold + 50ms);
        EXPECT_TRUE(f.manager->isHotkeyHeld());
        f.clock.advance(3s);
        f.commands->handle(Command::release);
        f.commands->handle(Command::release); // a release with no press
        EXPECT_FALSE(f.manager->isHotkeyHeld());
        // Two presses and two releases went in, yet only one start and one stop come out, so
        // repeats neither restart nor end a hold twice.
        EXPECT_EQ(f.seen, (std::vector<std::string> { "start", "stop" }));
    }
}

// The keys go down at 0 and 160 ms and up at 60 and 220 ms. Both presses are too short to be
// holds, so there is no start or stop: the first is reported as a tap and the second turns
// hands-free on.
TEST(BoundCommandHotkeyTest, TwoQuickPressesAreTheHandsFreeDoubleTap)
{
    Fixture f("right_command");
    for (int tap = 0; tap < 2; ++tap) {
        f.commands->handle(Command::press);
        f.clock.advance(60ms);
        f.commands->handle(Command::release);
        f.clock.advance(100ms);
    }
    EXPECT_EQ(f.seen, (std::vector<std::string> { "tap", "handsFree" }));
}

// A compositor sends no release when another key went down during the hold:
// the hold ends at the longest one as an interrupted hold (the words stay),
// and the next press starts afresh.
TEST(BoundCommandHotkeyTest, APressWhoseReleaseNeverComesEndsAsAnInterruptedHold)
{
    Fixture f("right_command");
    f.commands->handle(Command::press);
    // One second short of the limit the hold is still running; the next two seconds carry it one
    // second past the limit.
    f.clock.advance(BoundCommandKeyMonitor::kLongestHold - 1s);
    EXPECT_EQ(f.seen, (std::vector<std::string> { "start" }));
    f.clock.advance(2s);
    EXPECT_EQ(f.seen, (std::vector<std::string> { "start", "interrupted" }));
    EXPECT_FALSE(f.manager->isHotkeyHeld());
    // A release that arrives after the hold was ended adds nothing, and it does not stop the
    // following press from counting as a new hold.
    f.commands->handle(Command::release);
    f.commands->handle(Command::press);
    f.clock.advance(1s);
    f.commands->handle(Command::release);
    EXPECT_EQ(f.seen, (std::vector<std::string> { "start", "interrupted", "start", "stop" }));
}

// The manager is stopped before the press has become a hold, so not even a start is seen. Neither
// the old press running past the longest hold nor a new press may report anything afterwards.
TEST(BoundCommandHotkeyTest, CommandsWhileStoppedAreIgnoredAndAHeldKeyIsForgotten)
{
    Fixture f("right_command");
    f.commands->handle(Command::press);
    f.manager->stop();
    // Stopping the manager must reach the wrapped keyboard too, or it would go on being watched.
    EXPECT_FALSE(f.quiet->running);
    f.clock.advance(BoundCommandKeyMonitor::kLongestHold + 1s);
    f.commands->handle(Command::release);
    f.commands->handle(Command::press);
    f.clock.advance(1s);
    EXPECT_TRUE(f.seen.empty());
}
