/*
 * Runs the X11 and AT-SPI desktop code against real clients on a private X display: keys are
 * pressed, layouts switched, text pasted and windows activated, and the effect is checked from the
 * receiving side. The fixture creates the display before each of its tests and skips them where no
 * X test services are announced. Results arrive through tasks and the Qt event loop, so the tests
 * block on awaitTask for a single answer and poll with waitUntil for a state that settles later.
 * Paste tests keep one order: layout first, then session and client, then focus, clipboard text
 * and keystroke. The window class checks are pure functions and need no display.
 */
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/X11DesktopSession.h"
#include "Platform/X11KeyMonitor.h"
#include "support/AwaitTask.h"
#include "support/MiniClipboardManager.h"
#include "support/TextFieldClient.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using test::TextFieldClient;
using test::XvfbDisplay;

namespace {

// Each test has a display of its own: typed keys reach no other test.
class DesktopInputTest : public ::testing::Test {
protected:
    // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
    // call display() without checking for null.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
            GTEST_SKIP() << "no X test services (scripts/with-test-services)";
        m_display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(m_display->isRunning());
    }

    XvfbDisplay& display() { return *m_display; }

    static void requireAccessibilityBus()
    {
        // The variable is tested first: when it is empty, the short circuit means the shared
        // worker is not even asked for.
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI") || !AtspiWorker::shared().isConnected())
            GTEST_SKIP() << "no accessibility bus";
    }

private:
    // Empty until SetUp has passed its skip check. It is destroyed with the fixture, after the
    // locals of the test body, so monitors, sessions and clients go away while their display still
    // exists.
    std::unique_ptr<XvfbDisplay> m_display;
};

// Polls the condition and runs the event loop for up to 10 ms between checks, which lets queued
// callbacks deliver what the condition looks at. A condition that already holds returns true
// without handling any event. The timeout is checked only between calls, so a condition that
// itself blocks on a task can overrun it.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST_F(DesktopInputTest, KeyMonitorReportsModifiersAsFlagsAndOtherKeysAsKeyDowns)
{
    // Held before watching starts: seen in the flags of the first event.
    ASSERT_TRUE(display().key("Shift_L", true));
    X11KeyMonitor monitor(display().name());
    std::vector<KeyEvent> events;
    ASSERT_TRUE(monitor.start([&](const KeyEvent& event) { events.push_back(event); }));
    ASSERT_TRUE(display().key("Super_R", true));
    ASSERT_TRUE(display().tap("a"));
    ASSERT_TRUE(display().key("Super_R", false));
    ASSERT_TRUE(display().key("Shift_L", false));
    ASSERT_TRUE(display().tap("Escape"));
    ASSERT_TRUE(display().key("space", true));
    ASSERT_TRUE(display().key("space", true)); // a repeat: not reported
    ASSERT_TRUE(display().key("space", false));
    // Six events are expected from the keys above: Super down, a, Super up, Shift up, Escape and
    // the first space press. Releases of ordinary keys add nothing.
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 6; }));
    // One more round of events after the sixth, so that a surplus event already queued lands in
    // the vector and breaks the exact count below.
    QCoreApplication::processEvents();

    using K = KeyEvent::Kind;
    const std::uint32_t shift = modifierflags::shift;
    // The right Super key is expected to set both bits while it is held, and its release to clear
    // both, leaving only shift in events[2].
    const std::uint32_t rightSuper = modifierflags::command | modifierflags::function;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], (KeyEvent { K::flagsChanged, keycodes::rightCommand, shift | rightSuper }));
    EXPECT_EQ(events[1].kind, K::keyDown);
    // Shift and Super are still down here, yet the keysym is 0x61 (a) and not 0x41 (A): the
    // monitor reports the key without its shifted form.
    EXPECT_EQ(events[1].keysym, 0x61u) << "the keysym of a";
    EXPECT_EQ(events[2], (KeyEvent { K::flagsChanged, keycodes::rightCommand, shift }));
    EXPECT_EQ(events[3], (KeyEvent { K::flagsChanged, keycodes::leftShift, 0 }));
    EXPECT_EQ(events[4], (KeyEvent { K::keyDown, keycodes::escape, 0 }));
    EXPECT_EQ(events[5], (KeyEvent { K::keyDown, keycodes::space, 0 }));

    monitor.stop();
    // After stop() a key press must no longer reach the callback, so the count stays at six.
    ASSERT_TRUE(display().tap("a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(events.size(), 6u);
}

TEST_F(DesktopInputTest, KeyMonitorFollowsANewKeyboardMap)
{
    // The evdev keycodes of the right Alt and the right Super keys.
    constexpr unsigned rightAlt = 108, rightSuper = 134;
    X11KeyMonitor monitor(display().name());
    std::vector<KeyEvent> events;
    ASSERT_TRUE(monitor.start([&](const KeyEvent& event) { events.push_back(event); }));
    using K = KeyEvent::Kind;
    // Presses and releases one physical key by keycode, so that the same key can be asked for its
    // meaning under each map. It waits for two events, press and release, and returns the first.
    // An empty vector gives a default KeyEvent, because front() would be undefined there. EXPECT
    // is used since ASSERT cannot return from a lambda with a result.
    const auto press = [&](unsigned code) {
        events.clear();
        EXPECT_TRUE(display().keycode(code, true));
        EXPECT_TRUE(display().keycode(code, false));
        EXPECT_TRUE(waitUntil([&] { return events.size() >= 2; }));
        QCoreApplication::processEvents();
        return events.empty() ? KeyEvent {} : events.front();
    };
    EXPECT_EQ(press(rightSuper).keysym, keycodes::rightCommand);
    EXPECT_EQ(press(rightAlt).keysym, keycodes::rightOption);

    // The layout tool swaps Alt and Super: watched from the new map at once,
    // and for every map after it.
    ASSERT_TRUE(display().setLayout(QStringLiteral("us"), QStringLiteral("altwin:swap_alt_win")));
    const KeyEvent swapped = press(rightAlt);
    EXPECT_EQ(swapped.kind, K::flagsChanged);
    EXPECT_EQ(swapped.keysym, keycodes::rightCommand);
    EXPECT_EQ(press(rightSuper).keysym, keycodes::rightOption);
    // This call names no option, and the keys are expected back in their first meaning: the swap
    // must not survive in the monitor. The second change also shows that it keeps following maps
    // after the first one.
    ASSERT_TRUE(display().setLayout(QStringLiteral("ru,us")));
    EXPECT_EQ(press(rightSuper).keysym, keycodes::rightCommand);
    EXPECT_EQ(press(rightAlt).keysym, keycodes::rightOption);
}

TEST_F(DesktopInputTest, PastesIntoTheFocusedFieldInLatinAndRussianLayouts)
{
    // A Russian layout comes with a Latin group ("ru,us"): with Cyrillic alone
    // the toolkits see no Ctrl+V at all, whoever presses it.
    for (const char* layout : { "us", "ru,us" }) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(display().setLayout(QString::fromLatin1(layout)));
        X11DesktopSession session(display().name());
        ASSERT_TRUE(session.isInputTrusted());
        TextFieldClient client;
        ASSERT_TRUE(client.start(display().name(), {}));
        // postPasteKeystroke takes no target window, so the client has to be active before the
        // keystroke is sent.
        client.focus();
        ASSERT_TRUE(client.waitUntilActive());

        const QString dictated = QStringLiteral("Привет, world");
        EXPECT_TRUE(test::awaitTask(session.setClipboardText(dictated)));
        EXPECT_FALSE(test::awaitTask(session.isModifierHeld()));
        EXPECT_EQ(test::awaitTask(session.postPasteKeystroke()), DesktopSession::PasteResult::posted);
        EXPECT_TRUE(client.waitForText([&](const QString& text) { return text == dictated; }));
        // At least one read shows that the pasted text was fetched from this session. It is a
        // lower bound because a client may ask for the selection more than once.
        EXPECT_GE(session.clipboardReads(), 1);
        // The dictated text stays on the clipboard.
        EXPECT_EQ(client.clipboard(), dictated);
    }
}

TEST_F(DesktopInputTest, PastesIntoARealXtermWithShiftInsertFromPrimary)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        GTEST_SKIP() << "xterm is not installed (scripts/setup)";
    ASSERT_TRUE(display().startWindowManager());
    // Declared before the process, so the directory is removed only after the QProcess has been
    // destroyed.
    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("typed.txt"));
    QProcess xterm;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display().name()));
    // The locale, together with -u8 below, makes xterm treat the pasted Cyrillic as UTF-8.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xterm.setProcessEnvironment(environment);
    // The path follows the script and so becomes its $0, which avoids quoting it into the script
    // text. The file appears only after stty has run, so its existence tells the test that the
    // terminal is ready. The 19 is the UTF-8 length of the dictated text: six Cyrillic letters at
    // 2 bytes, plus 7 ASCII bytes for the comma, the space and "xterm". Change the text and this
    // number must follow.
    xterm.start(QStringLiteral("xterm"),
        { QStringLiteral("-u8"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
            // Raw: the pasted bytes reach the file as they come, no Return needed.
            QStringLiteral("stty raw -echo; touch \"$0\"; exec head -c 19 > \"$0\""), typed });
    ASSERT_TRUE(xterm.waitForStarted(5000));
    X11DesktopSession session(display().name());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto active = test::awaitTask(session.activeWindow());
            return active && active->className == QStringLiteral("XTerm");
        },
        10000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(typed); }, 10000));

    const QString dictated = QStringLiteral("Привет, xterm");
    EXPECT_TRUE(test::awaitTask(session.setClipboardText(dictated)));
    EXPECT_EQ(test::awaitTask(session.postPasteKeystroke()), DesktopSession::PasteResult::posted);
    // Kept outside the lambda so that the failure message can show what was last read.
    QByteArray contents;
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile file(typed);
            contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return contents == dictated.toUtf8();
        },
        5000))
        << "typed: " << contents.toStdString();
    EXPECT_GE(session.clipboardReads(), 1);
    // Once head has its 19 bytes it exits, and the terminal's command ends with it. The kill
    // matters when the paste came short and head still waits for input.
    xterm.kill();
    xterm.waitForFinished(5000);
}

TEST_F(DesktopInputTest, TheDictatedTextOutlivesTheSessionWhereAClipboardManagerRuns)
{
    // Started before the session, so that a manager is already there when the session takes the
    // clipboard.
    test::MiniClipboardManager manager(display().name());
    ASSERT_TRUE(manager.isRunning());
    const QString dictated = QStringLiteral("Привет, clipboard");
    {
        // The inner scope destroys the session before the checks, so what the manager holds
        // afterwards cannot come from a live clipboard owner.
        X11DesktopSession session(display().name());
        ASSERT_TRUE(test::awaitTask(session.setClipboardText(dictated)));
    }
    // Handed over before the session's connection closed.
    EXPECT_EQ(QString::fromUtf8(manager.savedText()), dictated);
    // Clients ask for text under different target names, so each of these has to be on offer. The
    // streamed name tells which one is missing.
    for (const char* target : { "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT" })
        EXPECT_TRUE(manager.offeredTargets().contains(QString::fromLatin1(target))) << target;
}

TEST_F(DesktopInputTest, ACyrillicOnlyLayoutReportsThePasteAsFailed)
{
    // No group carries a Latin V: no toolkit would see Ctrl+V, so the paste
    // must not count as done (the words are then kept as on any failure).
    ASSERT_TRUE(display().setLayout(QStringLiteral("ru")));
    X11DesktopSession session(display().name());
    TextFieldClient client;
    ASSERT_TRUE(client.start(display().name(), {}));
    client.focus();
    ASSERT_TRUE(client.waitUntilActive());
    // Setting the clipboard does not depend on the layout and still succeeds; only the keystroke
    // step reports the missing key.
    EXPECT_TRUE(test::awaitTask(session.setClipboardText(QStringLiteral("Привет"))));
    EXPECT_EQ(test::awaitTask(session.postPasteKeystroke()), DesktopSession::PasteResult::noPasteKey);
}

TEST_F(DesktopInputTest, ModifierStateFollowsTheKeyboard)
{
    X11DesktopSession session(display().name());
    EXPECT_FALSE(test::awaitTask(session.isModifierHeld()));
    for (const char* key : { "Shift_L", "Control_R", "Alt_L", "Super_R" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(display().key(key, true));
        EXPECT_TRUE(test::awaitTask(session.isModifierHeld()));
        ASSERT_TRUE(display().key(key, false));
        EXPECT_FALSE(test::awaitTask(session.isModifierHeld()));
    }
    // A tap leaves Caps Lock switched on with no key down. A lock is not a held modifier, so the
    // answer must stay false.
    ASSERT_TRUE(display().tap("Caps_Lock"));
    EXPECT_FALSE(test::awaitTask(session.isModifierHeld()));
}

TEST_F(DesktopInputTest, ActivationNeedsAnEwmhWindowManager)
{
    TextFieldClient first, second;
    ASSERT_TRUE(first.start(display().name(), { .title = QStringLiteral("First") }));
    X11DesktopSession session(display().name());
    // Without a window manager nobody names the active window or activates one.
    EXPECT_EQ(test::awaitTask(session.activeWindow()), std::nullopt);
    EXPECT_FALSE(test::awaitTask(session.activateWindow(first.windowId())));

    ASSERT_TRUE(display().startWindowManager());
    // Started after the window manager and awaited as the active window, so that activating the
    // first client below is a real change.
    ASSERT_TRUE(second.start(display().name(), { .title = QStringLiteral("Second") }));
    ASSERT_TRUE(second.waitUntilActive());
    ASSERT_TRUE(waitUntil([&] {
        const auto active = test::awaitTask(session.activeWindow());
        return active && active->processId == second.processId();
    }));
    EXPECT_TRUE(test::awaitTask(session.activateWindow(first.windowId())));
    // Polled because the window manager may publish the new active window some time after
    // activateWindow has answered.
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(session.isWindowActive(first.windowId())); }));
    const auto active = test::awaitTask(session.activeWindow());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->processId, first.processId());
    EXPECT_EQ(active->className, QStringLiteral("VellDeskTextFieldProgram"));
}

TEST(DesktopSessionTerminals, TerminalEmulatorsAreKnownByTheirWindowClass)
{
    EXPECT_TRUE(
        X11DesktopSession::isTerminalClass(QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")));
    EXPECT_TRUE(X11DesktopSession::isTerminalClass(QStringLiteral("konsole"), QStringLiteral("konsole")));
    // The class alone is enough when the instance name is empty; with both empty the answer is
    // false.
    EXPECT_TRUE(X11DesktopSession::isTerminalClass({}, QStringLiteral("Alacritty")));
    EXPECT_FALSE(X11DesktopSession::isTerminalClass(QStringLiteral("firefox"), QStringLiteral("firefox")));
    EXPECT_FALSE(X11DesktopSession::isTerminalClass({}, {}));
    // Emacs yanks with its own Shift+Insert; it is no terminal.
    EXPECT_TRUE(X11DesktopSession::isEmacsClass(QStringLiteral("emacs"), QStringLiteral("Emacs")));
    EXPECT_FALSE(X11DesktopSession::isTerminalClass(QStringLiteral("emacs"), QStringLiteral("Emacs")));
    EXPECT_FALSE(X11DesktopSession::isEmacsClass(QStringLiteral("mousepad"), QStringLiteral("Mousepad")));
    // The xterm family pastes with Shift+Insert.
    for (const auto& [instance, className] :
        { std::pair { "xterm", "XTerm" }, { "uxterm", "UXTerm" }, { "urxvt", "URxvt" } }) {
        EXPECT_TRUE(X11DesktopSession::isXtermClass(QString::fromLatin1(instance), QString::fromLatin1(className)))
            << instance;
        EXPECT_TRUE(X11DesktopSession::isTerminalClass(QString::fromLatin1(instance), QString::fromLatin1(className)));
    }
    // The reverse does not hold: a terminal outside the xterm family must not be given the xterm
    // paste shortcut.
    EXPECT_FALSE(
        X11DesktopSession::isXtermClass(QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")));
}

TEST_F(DesktopInputTest, AccessibilityReadsTheCaretSelectionAndABoundedWindow)
{
    requireAccessibilityBus();
    AtspiAccessibilityReader reader(AtspiWorker::shared());
    // The large field reaches the first limit, 100 characters before the caret, and the long
    // selection reaches the second, 50 selected characters.
    const TextWindow window { 100, 50, 100 };

    struct Case {
        const char* name;
        TextFieldClient::Options options;
        // Expected positions count from the start of the whole field, not of the window, and in
        // the program's UTF-16 units. In the case beyond the BMP the caret is at 3: one unit for a
        // and two for the emoji, where code points would give 2.
        std::int64_t start, length;
        QString before, selected, after;
    };
    // 10003 characters. No cursor is given, and the caret is expected at the very end, so the text
    // before it is the last 100: 97 times x, then END.
    const QString big = QString(10000, QLatin1Char('x')) + QStringLiteral("END");
    // Selections are given as start and length: { 4, 3 } covers "two". In the long selection, { 3,
    // 200 } ends at 203, so the text after it is "def" even though only 50 of the selected
    // characters are returned, while the reported length stays 200.
    const Case cases[] = {
        { "caret", { .text = QStringLiteral("hello world"), .cursor = 5 }, 5, 0, QStringLiteral("hello"), {},
            QStringLiteral(" world") },
        { "selection", { .text = QStringLiteral("one two three"), .selection = std::pair { 4, 3 } }, 4, 3,
            QStringLiteral("one "), QStringLiteral("two"), QStringLiteral(" three") },
        { "large field", { .kind = QStringLiteral("plain"), .text = big }, 10003, 0, big.right(100), {}, {} },
        // A character beyond the BMP: the bus counts code points, Qt's
        // bridge (the program's) UTF-16 units, and the text is cut where the
        // program's offsets fall, never inside the character.
        { "beyond the BMP", { .text = QStringLiteral("a\U0001F600b\U0001F600c"), .cursor = 3 }, 3, 0,
            QStringLiteral("a\U0001F600"), {}, QStringLiteral("b\U0001F600c") },
        // A selection longer than the window is read in part, with the text after its end.
        { "long selection",
            { .text = QStringLiteral("abc") + QString(200, QLatin1Char('y')) + QStringLiteral("def"),
                .selection = std::pair { 3, 200 } },
            3, 200, QStringLiteral("abc"), QString(50, QLatin1Char('y')), QStringLiteral("def") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFieldClient client;
        ASSERT_TRUE(client.start(display().name(), c.options));
        client.focus();
        ASSERT_TRUE(client.waitUntilActive());
        std::optional<FocusedText> focused;
        // The reader may have no answer until the new focus is known on the bus, so it is asked
        // again until it has one. The assertion also guards the dereferences below.
        ASSERT_TRUE(waitUntil(
            [&] {
                focused = test::awaitTask(reader.focusedText(client.processId(), window));
                return focused.has_value();
            },
            5000));
        EXPECT_EQ(focused->processId, client.processId());
        EXPECT_TRUE(focused->hasText);
        EXPECT_FALSE(focused->isPassword);
        EXPECT_EQ(focused->selectionStart, c.start);
        EXPECT_EQ(focused->selectionLength, c.length);
        EXPECT_EQ(focused->before, c.before);
        EXPECT_EQ(focused->selected, c.selected);
        EXPECT_EQ(focused->after, c.after);
    }
}

TEST_F(DesktopInputTest, AccessibilityNeverReadsPasswordsOrAnotherProcess)
{
    requireAccessibilityBus();
    AtspiAccessibilityReader reader(AtspiWorker::shared());
    ASSERT_TRUE(display().startWindowManager());
    TextFieldClient password, other;
    ASSERT_TRUE(other.start(display().name(), { .text = QStringLiteral("not focused") }));
    // Started after the other client, so that the password field ends up in the active window.
    ASSERT_TRUE(
        password.start(display().name(), { .kind = QStringLiteral("password"), .text = QStringLiteral("hunter2") }));
    ASSERT_TRUE(other.waitUntilActive());
    ASSERT_TRUE(password.waitUntilActive());
    std::optional<FocusedText> focused;
    ASSERT_TRUE(waitUntil(
        [&] {
            focused = test::awaitTask(reader.focusedText(password.processId(), { 100, 100, 100 }));
            return focused.has_value();
        },
        5000));
    // A password field is still reported, but flagged and with no surrounding text. That differs
    // from having no focused field, which gives an empty optional as for the other process below.
    EXPECT_TRUE(focused->isPassword);
    EXPECT_TRUE(focused->before.isEmpty());
    EXPECT_TRUE(focused->after.isEmpty());
    // The other program's window is not active: its field has no focus.
    // (Its toolkit drops the focus a moment after the window lost it.)
    EXPECT_TRUE(waitUntil(
        [&] {
            return !test::awaitTask(reader.focusedText(other.processId(), { 100, 100, 100 })).has_value();
        },
        3000));
    EXPECT_EQ(test::awaitTask(reader.applicationName(password.processId())),
        std::optional<QString>(QStringLiteral("VellDeskTextFieldProgram")));
}
