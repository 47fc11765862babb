/*
 * Feeds key events to the hotkey watcher and checks which signals come out and in which order. In
 * the X tests a key pressed on a private Xvfb display is picked up by X11KeyMonitor, counted by
 * CountingMonitor and handed to GlobalHotkeyManager, whose timing runs on a VirtualClock, so a 1 s
 * hold takes no real second. Key events arrive in real time while the clock moves by hand, so a
 * test has to see an event handed over before it advances the clock. The later tests need no X
 * server: they call the manager directly or give it a monitor that just counts its starts and
 * stops.
 */
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Foundation/Async/VirtualClock.h"
#include "Platform/X11KeyMonitor.h"
#include "support/FakeService.h"
#include "support/InterfaceLanguage.h"
#include "support/TextFieldClient.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace vell;
using vell::test::InterfaceLanguage;
using namespace std::chrono_literals;

namespace {

// One step of a gesture: a key pressed or released through XTest, or time
// passing on the watcher's clock.
struct Step {
    const char* key = nullptr; // keysym name; null: only `wait`
    // Read only when `key` is set; a pure wait leaves it at its default.
    bool down = true;
    // Applied after the key's own event has been handed over, so it measures the time between this
    // key and the next one.
    Clock::Duration wait = 0ms;
};

// The pointer is stored, not the characters, so the name must outlive the step. The string
// literals in the table do.
Step press(const char* key)
{
    return { key, true, 0ms };
}
Step release(const char* key)
{
    return { key, false, 0ms };
}
Step wait(Clock::Duration d)
{
    return { nullptr, true, d };
}

// One row of the gesture table: how the manager is set up, what is done to the keyboard, and the
// signals that must follow.
struct Gesture {
    const char* name;
    // A raw value for DictationHotkey::fromRawValue. The loop dereferences the answer without a
    // check, so it has to be a value that function knows.
    const char* hotkey;
    // When empty, setHandsFreeHotkey is not called and the manager keeps its own default.
    std::optional<const char*> handsFree;
    // Given to the manager before it starts, as if a hands-free dictation were already running
    // when the first key goes down.
    bool handsFreeActive;
    std::vector<Step> steps;
    // Compared as a whole, so an extra signal or a changed order fails the row just as a lost
    // signal does.
    std::vector<std::string> expected;
};

// Whether the watcher hears of this key going up: the monitor reports every
// key going down, but only the modifiers going up.
bool isReported(const Step& step)
{
    static const std::set<std::string> modifiers
        = { "Super_R", "Super_L", "Alt_R", "Alt_L", "Shift_L", "Shift_R", "Control_L", "Control_R" };
    // A release turns the name into a std::string, so `key` must not be null here; the loop checks
    // that first. A release of "a" gives false and is not waited for, a release of "Alt_R" gives
    // true.
    return step.down || modifiers.count(step.key) > 0;
}

// The monitor as the watcher sees it, counting the events it hands over: a
// step waits for its own key event to arrive, however long the X server and
// the monitor's thread take under load.
class CountingMonitor final : public KeyEventMonitor {
public:
    // Keeps a reference, so the inner monitor has to outlive this one. The tests declare it first
    // for that reason.
    explicit CountingMonitor(KeyEventMonitor& inner)
        : m_inner(inner)
    {
    }
    bool start(Handler handler) override
    {
        // The lambda holds `this`, so this object must stay alive while the inner monitor runs. An
        // event is counted before the handler sees it and whatever the handler makes of it, so
        // keys the manager ignores count too.
        return m_inner.start([this, handler = std::move(handler)](const KeyEvent& event) {
            ++m_handedOver;
            handler(event);
        });
    }
    void stop() override { m_inner.stop(); }
    bool isRunning() const override { return m_inner.isRunning(); }
    // Has to be passed on: the inner monitor is the one connected to X, and a claim that ended
    // here would leave it without the chord.
    void claimSpaceWhileHeld(KeyChord chord) override { m_inner.claimSpaceWhileHeld(std::move(chord)); }
    int handedOver() const { return m_handedOver; }

private:
    KeyEventMonitor& m_inner;
    int m_handedOver = 0;
};

class HotkeyGestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running, so m_display is not
        // used while it is null.
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
            GTEST_SKIP() << "no X test services (scripts/with-test-services)";
        m_display = std::make_unique<test::XvfbDisplay>();
        ASSERT_TRUE(m_display->isRunning());
    }

    // One display serves all gestures of a test, so a gesture must release every key it pressed; a
    // key left down would still be held when the next row begins.
    std::unique_ptr<test::XvfbDisplay> m_display;
};

} // namespace

// XTest presses the keys, XInput2 reports them, the watcher runs on virtual time.
TEST_F(HotkeyGestureTest, TheGesturesOfTheHotkey)
{
    // The rows come at the time limits from both sides. A second tap 400 ms after the first gives
    // handsFree, one after 600 ms gives a second tap. A letter 50 ms into the press gives just
    // "interrupted", one after 300 ms finds dictation begun and gives "pttStart" first. Order
    // counts as well: Shift after Alt_R turns the hold into a translation, Shift before it leaves
    // plain push-to-talk.
    const std::vector<Gesture> gestures = {
        { "tap", "right_command", {}, false, { press("Super_R"), wait(50ms), release("Super_R") }, { "tap" } },
        { "double tap 0.4 s", "right_command", {}, false,
            { press("Super_R"), wait(50ms), release("Super_R"), wait(400ms), press("Super_R"), wait(50ms),
                release("Super_R") },
            { "tap", "handsFree" } },
        { "two taps 0.6 s apart", "right_command", {}, false,
            { press("Super_R"), wait(50ms), release("Super_R"), wait(600ms), press("Super_R"), wait(50ms),
                release("Super_R") },
            { "tap", "tap" } },
        { "hold", "right_command", {}, false, { press("Super_R"), wait(1s), release("Super_R") },
            { "pttStart", "pttStop" } },
        { "letter before the hold", "right_command", {}, false,
            { press("Super_R"), wait(50ms), press("a"), release("a"), wait(300ms), release("Super_R") },
            { "interrupted" } },
        { "letter after the hold", "right_command", {}, false,
            { press("Super_R"), wait(300ms), press("a"), release("a"), release("Super_R") },
            { "pttStart", "interrupted" } },
        { "Shift joins", "right_option", {}, false,
            { press("Alt_R"), wait(100ms), press("Shift_L"), wait(300ms), release("Shift_L"), release("Alt_R") },
            { "translationStart", "translationStop" } },
        { "Shift first", "right_option", {}, false,
            { press("Shift_L"), press("Alt_R"), wait(300ms), release("Alt_R"), release("Shift_L") },
            { "pttStart", "pttStop" } },
        { "Space", "right_option", {}, false,
            { press("Alt_R"), wait(100ms), press("space"), release("space"), wait(300ms), release("Alt_R") },
            { "askStart", "askStop" } },
        { "Space after the hold", "right_option", {}, false,
            { press("Alt_R"), wait(300ms), press("space"), release("space"), release("Alt_R") },
            { "pttStart", "interrupted" } },
        { "the other Alt holds on", "right_option", {}, false,
            { press("Alt_R"), wait(300ms), press("Alt_L"), release("Alt_R"), wait(100ms), release("Alt_L") },
            { "pttStart", "pttStop" } },
        { "Escape", "right_command", {}, false, { press("Escape"), release("Escape") }, { "cancelled" } },
        { "Ctrl+Alt, Control let go in Ask Anything", "control_option", {}, false,
            { press("Control_L"), press("Alt_L"), wait(50ms), press("space"), release("space"), wait(200ms),
                release("Control_L"), release("Alt_L") },
            { "askStart", "askStop" } },
        { "hands-free key", "right_command", "left_option", false,
            { press("Alt_L"), wait(500ms), release("Alt_L"), wait(100ms), press("Alt_L"), release("Alt_L") },
            { "handsFree", "handsFree" } },
        { "hands-free key equal to the push-to-talk key", "right_command", "right_command", false,
            { press("Super_R"), wait(1s), release("Super_R") }, { "pttStart", "pttStop" } },
        { "push-to-talk key stops hands-free (latch)", "right_command", {}, true,
            { press("Super_R"), wait(1s), release("Super_R") }, { "handsFree" } },
    };

    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        // Clock, monitors and manager are made anew for every row, so a tap in one row cannot
        // become the first half of a double tap in the next. The manager is declared after what it
        // refers to and is therefore destroyed before it.
        VirtualClock clock;
        X11KeyMonitor x11(m_display->name());
        CountingMonitor monitor(x11);
        GlobalHotkeyManager manager(
            monitor, [] { return true; }, clock);
        std::vector<std::string> seen;
        // These connections have no receiver object, so a lambda runs directly inside the emit and
        // `seen` keeps the order in which the signals were raised.
        QObject::connect(&manager, &GlobalHotkeyManager::pushToTalkStarted, [&] { seen.push_back("pttStart"); });
        QObject::connect(&manager, &GlobalHotkeyManager::pushToTalkStopped, [&] { seen.push_back("pttStop"); });
        QObject::connect(
            &manager, &GlobalHotkeyManager::translationStarted, [&] { seen.push_back("translationStart"); });
        QObject::connect(
            &manager, &GlobalHotkeyManager::translationStopped, [&] { seen.push_back("translationStop"); });
        QObject::connect(&manager, &GlobalHotkeyManager::askAnythingStarted, [&] { seen.push_back("askStart"); });
        QObject::connect(&manager, &GlobalHotkeyManager::askAnythingStopped, [&] { seen.push_back("askStop"); });
        QObject::connect(&manager, &GlobalHotkeyManager::handsFreeToggled, [&] { seen.push_back("handsFree"); });
        QObject::connect(&manager, &GlobalHotkeyManager::singleTapped, [&] { seen.push_back("tap"); });
        QObject::connect(&manager, &GlobalHotkeyManager::cancelled, [&] { seen.push_back("cancelled"); });
        QObject::connect(&manager, &GlobalHotkeyManager::interrupted, [&] { seen.push_back("interrupted"); });
        manager.setHotkey(*DictationHotkey::fromRawValue(QString::fromLatin1(gesture.hotkey)));
        // Where both keys are right_command, the row expects pttStart and pttStop and no
        // handsFree: push-to-talk wins over an equal hands-free key.
        if (gesture.handsFree)
            manager.setHandsFreeHotkey(DictationHotkey::fromRawValue(QString::fromLatin1(*gesture.handsFree)));
        manager.setHandsFreeModeActive(gesture.handsFreeActive);
        manager.start();
        // Without an installed monitor no key would be handed over, and the first wait below would
        // run into its time limit.
        ASSERT_TRUE(manager.isMonitorInstalled());
        for (const Step& step : gesture.steps) {
            if (step.key) {
                // Read before the key is sent. Read afterwards, the count might already include
                // the event, and the wait would look for one more that does not come.
                const int before = monitor.handedOver();
                ASSERT_TRUE(m_display->key(step.key, step.down));
                // Raw events arrive on their own connection: wait until the
                // monitor has handed this one over (an unreported release
                // goes through the monitor in order before the next key).
                if (isReported(step)) {
                    ASSERT_TRUE(test::FakeService::waitUntil([&] { return monitor.handedOver() > before; }, 10000))
                        << step.key << (step.down ? " down" : " up");
                }
            }
            // Time moves only after the key's event was handed over. In the "tap" row the press is
            // counted, 50 ms pass, then the release is sent, so the manager sees a hold of 50 ms
            // however slow the machine is.
            if (step.wait > 0ms)
                clock.advance(step.wait);
        }
        // Nothing is waited for after the last step. The "tap" row ends with its release, so the
        // tap has to be reported at once and not after the time for a second tap has passed.
        EXPECT_EQ(seen, gesture.expected);
        manager.stop();
    }
}

// The Space that picks Ask Anything goes to the watcher alone; a Space typed
// without the key, and one with a key that is not the chosen one, still
// reach the field.
TEST_F(HotkeyGestureTest, TheAskAnythingSpaceNeverReachesTheFocusedField)
{
    ASSERT_TRUE(m_display->startWindowManager());
    test::TextFieldClient field;
    ASSERT_TRUE(field.start(m_display->name(), {}));
    field.focus();
    ASSERT_TRUE(field.waitUntilActive());

    for (const char* hotkey : { "right_command", "control_option" }) {
        SCOPED_TRACE(hotkey);
        // control_option is held with two keys, Control_L and then Alt_L, let go in reverse order;
        // right_command is the single key Super_R.
        const bool pair = std::string(hotkey) == "control_option";
        VirtualClock clock;
        X11KeyMonitor x11(m_display->name());
        CountingMonitor monitor(x11);
        GlobalHotkeyManager manager(
            monitor, [] { return true; }, clock);
        std::vector<std::string> seen;
        QObject::connect(&manager, &GlobalHotkeyManager::askAnythingStarted, [&] { seen.push_back("askStart"); });
        QObject::connect(&manager, &GlobalHotkeyManager::askAnythingStopped, [&] { seen.push_back("askStop"); });
        manager.setHotkey(*DictationHotkey::fromRawValue(QString::fromLatin1(hotkey)));
        manager.start();
        ASSERT_TRUE(manager.isMonitorInstalled());
        // An ASSERT that fails in a lambda leaves the lambda alone, so the test goes on to the
        // next key and further failures may follow from the first. Suited to keys whose event is
        // sure to be reported: a modifier in both directions, Space on its way down.
        const auto step = [&](const char* key, bool down) {
            const int before = monitor.handedOver();
            ASSERT_TRUE(m_display->key(key, down));
            ASSERT_TRUE(test::FakeService::waitUntil([&] { return monitor.handedOver() > before; }, 10000))
                << key << (down ? " down" : " up");
        };
        // The field lives through both hotkeys, so the second round starts with the "x y" of the
        // first already in it.
        const QString before = field.text();
        // Twice: the grabbed Space's release reaches the watcher only as the
        // grab's own event, and a second Ask must still see its Space.
        for (int ask = 0; ask < 2; ++ask) {
            if (pair)
                step("Control_L", true);
            step(pair ? "Alt_L" : "Super_R", true);
            step("space", true);
            // Sent without `step`, because the release of a key that is not a modifier gives no
            // count to wait for.
            ASSERT_TRUE(m_display->key("space", false));
            step(pair ? "Alt_L" : "Super_R", false);
            if (pair)
                step("Control_L", false);
        }
        // The clock was not advanced in the loop, so askStart comes from the Space itself and does
        // not need the key to be held for any length of time.
        EXPECT_EQ(seen, (std::vector<std::string> { "askStart", "askStop", "askStart", "askStop" }));

        // Typed after the gesture: the field's next text shows what reached it.
        ASSERT_TRUE(m_display->tap("x"));
        ASSERT_TRUE(m_display->tap("space"));
        ASSERT_TRUE(m_display->tap("y"));
        // The wait accepts longer text on purpose. Three new characters are right; had both
        // gesture Spaces leaked there would be five, still ending in "y", and the exact comparison
        // below would show them.
        EXPECT_TRUE(field.waitForText([&](const QString& text) {
            return text.size() >= before.size() + 3 && text.endsWith(QStringLiteral("y"));
        }));
        EXPECT_EQ(field.text().toStdString(), (before + QStringLiteral("x y")).toStdString());
        manager.stop();
    }
}

TEST(HotkeyWatcher, IsInstalledOnlyWhileInputIsTrusted)
{
    VirtualClock clock;
    X11KeyMonitor monitor(QByteArray(":9999"));
    bool trusted = false;
    GlobalHotkeyManager manager(
        monitor, [&] { return trusted; }, clock);
    manager.start();
    // Running and installed are separate states: without trust the manager counts as started while
    // the monitor stays out.
    EXPECT_TRUE(manager.isRunning());
    EXPECT_FALSE(manager.isMonitorInstalled());
    // Starting twice must leave the state as it was, and the second stop below must be accepted on
    // a manager already stopped.
    manager.start();
    EXPECT_TRUE(manager.isRunning());
    manager.stop();
    EXPECT_FALSE(manager.isRunning());
    manager.stop();
}

// A monitor that starts whenever asked, counting its starts and stops.
class RecordingMonitor final : public KeyEventMonitor {
public:
    // The handler is dropped, so no key event comes from this monitor; it serves tests about
    // installing alone.
    bool start(Handler) override
    {
        ++starts;
        m_running = true;
        return true;
    }
    void stop() override
    {
        ++stops;
        m_running = false;
    }
    bool isRunning() const override { return m_running; }
    // Goes up on every call, even while running, so a needless restart shows in the number.
    int starts = 0;
    int stops = 0;

private:
    bool m_running = false;
};

// A process that is not the single running instance never watches the key,
// however often the hotkey settings are applied again: one hold is never
// dictated by two instances.
TEST(HotkeyWatcher, IsNeverInstalledWhereAnotherInstanceAnswersTheKey)
{
    VirtualClock clock;
    RecordingMonitor monitor;
    GlobalHotkeyManager manager(
        monitor, [] { return true; }, clock);
    manager.start();
    ASSERT_TRUE(manager.isMonitorInstalled());
    // Takes down a monitor that is already installed, not just later ones.
    manager.leaveKeyToAnotherInstance();
    EXPECT_FALSE(manager.isMonitorInstalled());
    EXPECT_FALSE(monitor.isRunning());
    manager.stop();
    // Stop and start, a direct install and a change of hotkey are the ways by which the monitor
    // might come back; none of them lifts the decision.
    manager.start();
    manager.installGlobalMonitors();
    manager.setHotkey(DictationHotkey::rightOption);
    manager.installGlobalMonitors();
    EXPECT_FALSE(monitor.isRunning());
    // The one start is that of the first manager.start(), before the key was given up.
    EXPECT_EQ(monitor.starts, 1);
    EXPECT_TRUE(manager.isKeyLeftToAnotherInstance());
}

TEST(HotkeyWatcher, EscapeWithNothingHeldCancels)
{
    VirtualClock clock;
    X11KeyMonitor monitor(QByteArray(":9999"));
    GlobalHotkeyManager manager(
        monitor, [] { return false; }, clock);
    int cancelled = 0;
    QObject::connect(&manager, &GlobalHotkeyManager::cancelled, [&] { ++cancelled; });
    // The key is handed straight to the manager, which was not started, so neither the monitor nor
    // the refused trust plays a part.
    manager.handleKeyDown(keycodes::escape);
    EXPECT_EQ(cancelled, 1);
    // A key that is not held does nothing, Space included.
    manager.handleKeyDown(keycodes::space);
    EXPECT_EQ(cancelled, 1);
}

TEST(DictationHotkeyChoice, RawValuesLabelsAndFnTest)
{
    EXPECT_EQ(DictationHotkey::fromRawValue(QStringLiteral("right_option")), DictationHotkey::rightOption);
    // Raw values are matched with their case, and an unknown one gives an empty optional instead
    // of a default key.
    EXPECT_EQ(DictationHotkey::fromRawValue(QStringLiteral("Right_Option")), std::nullopt);
    {
        // Set for this block alone; the labels below it are expected in English again.
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(hotkeyDisplayName(QStringLiteral("fn")), QStringLiteral("Fn (Глобус)"));
    }
    EXPECT_EQ(hotkeyShortLabel(QStringLiteral("left_option")), QStringLiteral("Alt (Left)"));
    // A value that names no hotkey comes back unchanged as its own label.
    EXPECT_EQ(hotkeyShortLabel(QStringLiteral("other")), QStringLiteral("other"));
    // Fn: the Function flag, whatever the key code.
    const DictationHotkey fn = DictationHotkey::fn;
    EXPECT_TRUE(fn.isDown(1234, modifierflags::function));
    EXPECT_FALSE(fn.isDown(keycodes::rightCommand, modifierflags::command));
}
