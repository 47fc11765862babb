// The desktop portals of a headless KWin or mutter (scripts/with-test-compositor
// starts xdg-desktop-portal with the desktop's backend on the compositor's
// bus): the push-to-talk shortcut of the GlobalShortcuts portal as the hotkey
// watcher reads it, with the keys typed through the compositor, and the paste
// key sent through the RemoteDesktop portal into a native Wayland Qt window
// (mutter's consent dialog answered as a user would, with its keyboard).
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Foundation/Async/Clock.h"
#include "Platform/KwinActiveWindow.h"
#include "Platform/PortalDesktopSession.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/PortalRequest.h"
#include "Platform/PortalShortcutKeyMonitor.h"
#include "Platform/WlrootsDesktopSession.h"
#include "Platform/X11DesktopSession.h"
#include "support/AwaitTask.h"
#include "support/CompositorKeys.h"
#include "support/FakeService.h"
#include "support/TextFieldClient.h"
#include "support/TypedTerminal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using namespace vell::test;

namespace {

// X keycodes of the "us" map.
constexpr int kSuperL = 133;
constexpr int kF9 = 75;
constexpr int kReturn = 36;
constexpr int kTab = 23;
constexpr int kShiftL = 50;
constexpr int kEscape = 9;

void pause(int milliseconds)
{
    FakeService::waitUntil([] { return false; }, milliseconds);
}

QByteArray compositor()
{
    return qgetenv("VELLDESK_TEST_COMPOSITOR");
}

class PortalInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (compositor() != "kwin" && compositor() != "mutter")
            GTEST_SKIP() << "no KWin or mutter (scripts/with-test-compositor kwin|mutter)";
        if (!qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE"))
            GTEST_SKIP() << compositor().constData()
                         << " cannot run here: " << qgetenv("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE").constData();
        if (qgetenv("VELLDESK_TEST_PORTAL") != "running")
            GTEST_SKIP() << "no desktop portal: " << qgetenv("VELLDESK_TEST_PORTAL").constData();
        QString error;
        ASSERT_TRUE(keys.start(&error)) << error.toStdString();
    }

    void holdShortcut(int holdMs)
    {
        ASSERT_TRUE(keys.key(kSuperL, true));
        ASSERT_TRUE(keys.key(kF9, true));
        pause(holdMs);
        ASSERT_TRUE(keys.key(kF9, false));
        ASSERT_TRUE(keys.key(kSuperL, false));
    }

    // Prepares the remote keyboard; GNOME's consent dialog is answered from
    // its keyboard.
    void startRemoteKeyboard(PortalRemoteKeyboard& keyboard)
    {
        bool prepared = false;
        bool finished = false;
        auto preparing = [](PortalRemoteKeyboard* remote, bool* ready, bool* done) -> QCoro::Task<void> {
            *ready = co_await remote->prepare();
            *done = true;
        }(&keyboard, &prepared, &finished);
        if (compositor() == "mutter") {
            // The dialog takes a moment to show.
            pause(2500);
            // Return on the focused row turns "Allow remote interaction" on,
            // Shift+Tab goes to Share, Return presses it.
            keys.key(kReturn, true);
            keys.key(kReturn, false);
            pause(500);
            keys.key(kShiftL, true);
            keys.key(kTab, true);
            keys.key(kTab, false);
            keys.key(kShiftL, false);
            pause(300);
            if (!qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR"))
                keys.screenshot(
                    qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR") + QStringLiteral("/portal-mutter-consent.png"));
            keys.key(kReturn, true);
            keys.key(kReturn, false);
        }
        ASSERT_TRUE(FakeService::waitUntil([&] { return finished; }, 30000)) << "the remote keyboard never started";
        ASSERT_TRUE(prepared) << "the desktop refused the remote keyboard";
    }

    // A native Wayland Qt field, with the keyboard.
    static void startNativeField(TextFieldClient& field)
    {
        TextFieldClient::Options options;
        options.qtPlatform = QStringLiteral("wayland");
        options.title = QStringLiteral("Native field");
        ASSERT_TRUE(field.start(qgetenv("DISPLAY"), options));
        ASSERT_TRUE(field.waitUntilActive(10000)) << "the native field never got the keyboard";
        pause(500);
    }

    CompositorKeys keys;
};

// GNOME's consent dialog, asked for by a paste session of the test's own;
// mutter only, as KDE asks nothing.
class GnomeQuestionTest : public PortalInputTest {
protected:
    void SetUp() override
    {
        PortalInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (compositor() != "mutter")
            GTEST_SKIP() << "KDE starts the remote keyboard without asking";
        ASSERT_TRUE(xSession.isInputTrusted()) << "XWayland's display does not open";
    }

    X11DesktopSession xSession;
    PortalRemoteKeyboard keyboard { QDBusConnection::sessionBus() };
    PortalDesktopSession desktop { xSession, keyboard };
};

// Starts the remote keyboard, noting its outcome once there is one.
QCoro::Task<void> prepareInto(PortalRemoteKeyboard& keyboard, bool& prepared, bool& finished)
{
    prepared = co_await keyboard.prepare();
    finished = true;
}

} // namespace

// Super+F9 held through KWin is the push-to-talk key's hold: its start after
// the hold threshold, its stop at the release, a tap for a short press; a
// hold whose portal goes away ends as at a release (the words are finished
// and kept), and its keys, still down when the shortcut is bound again,
// start nothing however long they stay down, and count as held for the
// paste until they are seen up.
TEST_F(PortalInputTest, TheGlobalShortcutIsThePushToTalkKey)
{
    if (compositor() != "kwin")
        GTEST_SKIP() << "mutter 43's portal has no GlobalShortcuts (GNOME 48 adds it)";
    PortalShortcutKeyMonitor monitor(QDBusConnection::sessionBus());
    GlobalHotkeyManager hotkeys(
        monitor, [] { return true; }, Clock::system());
    std::vector<std::string> gestures;
    QObject::connect(&hotkeys, &GlobalHotkeyManager::pushToTalkStarted, [&] { gestures.push_back("start"); });
    QObject::connect(&hotkeys, &GlobalHotkeyManager::pushToTalkStopped, [&] { gestures.push_back("stop"); });
    QObject::connect(&hotkeys, &GlobalHotkeyManager::interrupted, [&] { gestures.push_back("interrupted"); });
    QObject::connect(&hotkeys, &GlobalHotkeyManager::singleTapped, [&] { gestures.push_back("tap"); });
    hotkeys.setHotkey(DictationHotkey::rightCommand);
    hotkeys.start();
    ASSERT_TRUE(FakeService::waitUntil([&] { return monitor.isBound(); }, 15000)) << "the shortcut was never bound";
    EXPECT_EQ(monitor.triggerDescription(), QStringLiteral("Meta+F9"));

    holdShortcut(600);
    EXPECT_TRUE(FakeService::waitUntil([&] { return gestures.size() >= 2; }, 5000));
    EXPECT_EQ(gestures, (std::vector<std::string> { "start", "stop" }));
    EXPECT_FALSE(hotkeys.isHotkeyHeld());

    // A short press is a tap (pushed far from the hold, so it is no double tap).
    gestures.clear();
    pause(600);
    holdShortcut(30);
    EXPECT_TRUE(FakeService::waitUntil([&] { return !gestures.empty(); }, 5000));
    EXPECT_EQ(gestures, (std::vector<std::string> { "tap" }));

    // Plasma ends the hold early when another key joins it or the modifier
    // is let go first: the dictation ends as at a release.
    const std::vector<std::pair<const char*, std::vector<std::pair<int, bool>>>> earlyEnds {
        { "another key joins",
            { { kSuperL, true }, { kF9, true }, { kTab, true }, { kTab, false }, { kF9, false }, { kSuperL, false } } },
        { "Super let go first", { { kSuperL, true }, { kF9, true }, { kSuperL, false }, { kF9, false } } },
    };
    for (const auto& [what, sequence] : earlyEnds) {
        gestures.clear();
        pause(600);
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            ASSERT_TRUE(keys.key(sequence[i].first, sequence[i].second));
            if (i == 1)
                pause(600);
        }
        EXPECT_TRUE(FakeService::waitUntil([&] { return gestures.size() >= 2; }, 5000)) << what;
        EXPECT_EQ(gestures, (std::vector<std::string> { "start", "stop" })) << what;
        EXPECT_FALSE(hotkeys.isHotkeyHeld()) << what;
    }

    // The portal ends during a hold: the hold cannot see its release.
    gestures.clear();
    pause(600);
    const uint portalPid = QDBusConnection::sessionBus().interface()->servicePid(PortalRequest::kService);
    ASSERT_GT(portalPid, 0u);
    ASSERT_TRUE(keys.key(kSuperL, true));
    ASSERT_TRUE(keys.key(kF9, true));
    ASSERT_TRUE(FakeService::waitUntil([&] { return gestures == std::vector<std::string> { "start" }; }, 5000));
    ::kill(pid_t(portalPid), SIGTERM);
    EXPECT_TRUE(FakeService::waitUntil([&] { return gestures.size() >= 2; }, 5000));
    const std::vector<std::string> cutOff { "start", "stop" };
    EXPECT_EQ(gestures, cutOff);
    EXPECT_TRUE(monitor.keysMayBeHeld());
    // Bound again while the keys are still down, KDE activates the shortcut
    // for them, again and again while they stay down: that starts nothing,
    // neither held on for 6 s nor at the release.
    ASSERT_TRUE(FakeService::waitUntil([&] { return monitor.isBound(); }, 20000)) << "the shortcut was not bound again";
    pause(6000);
    EXPECT_EQ(gestures, cutOff) << "the keys held across the new binding started a dictation";
    EXPECT_FALSE(hotkeys.isHotkeyHeld());
    EXPECT_TRUE(monitor.keysMayBeHeld()) << "the keys still down count as up";
    ASSERT_TRUE(keys.key(kF9, false));
    ASSERT_TRUE(keys.key(kSuperL, false));
    EXPECT_TRUE(FakeService::waitUntil([&] { return !monitor.keysMayBeHeld(); }, 5000))
        << "the keys let go still count as held";
    pause(300);
    EXPECT_EQ(gestures, cutOff);
    EXPECT_FALSE(hotkeys.isHotkeyHeld());
    // Once they are up, the next hold is heard.
    gestures.clear();
    pause(600);
    holdShortcut(600);
    EXPECT_TRUE(FakeService::waitUntil([&] { return gestures.size() >= 2; }, 5000));
    EXPECT_EQ(gestures, (std::vector<std::string> { "start", "stop" }));

    hotkeys.stop();
}

// The portal restarted (its process, its KDE backend) or the desktop closed
// the session: the shortcut is bound again under the same name without a
// restart of ours, and the next hold is heard. KDE still holds the old
// session in its backend after the portal's process ended, and refuses a new
// one of the same name until it is closed.
TEST_F(PortalInputTest, TheShortcutIsBoundAgainWhenThePortalRestarts)
{
    if (compositor() != "kwin")
        GTEST_SKIP() << "mutter 43's portal has no GlobalShortcuts (GNOME 48 adds it)";
    QDBusConnection bus = QDBusConnection::sessionBus();
    PortalShortcutKeyMonitor monitor(bus);
    GlobalHotkeyManager hotkeys(
        monitor, [] { return true; }, Clock::system());
    std::vector<std::string> gestures;
    QObject::connect(&hotkeys, &GlobalHotkeyManager::pushToTalkStarted, [&] { gestures.push_back("start"); });
    QObject::connect(&hotkeys, &GlobalHotkeyManager::pushToTalkStopped, [&] { gestures.push_back("stop"); });
    int failures = 0;
    QObject::connect(&monitor, &PortalShortcutKeyMonitor::bindingFailed, [&] { ++failures; });
    hotkeys.setHotkey(DictationHotkey::rightCommand);
    hotkeys.start();
    ASSERT_TRUE(FakeService::waitUntil([&] { return monitor.isBound(); }, 15000)) << "the shortcut was never bound";

    const auto endOwnerOf = [&](const QString& service) {
        const uint pid = bus.interface()->servicePid(service);
        ASSERT_GT(pid, 0u) << service.toStdString() << " has no process";
        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(FakeService::waitUntil([&] { return !bus.interface()->isServiceRegistered(service); }, 5000));
    };
    const auto holdIsHeard = [&](const char* after) {
        ASSERT_TRUE(FakeService::waitUntil([&] { return monitor.isBound(); }, 20000))
            << "the shortcut was not bound again after " << after;
        gestures.clear();
        pause(300);
        holdShortcut(600);
        EXPECT_TRUE(FakeService::waitUntil([&] { return gestures.size() >= 2; }, 5000)) << after;
        EXPECT_EQ(gestures, (std::vector<std::string> { "start", "stop" })) << after;
    };

    endOwnerOf(PortalRequest::kService);
    holdIsHeard("the portal's process ended");
    EXPECT_EQ(monitor.triggerDescription(), QStringLiteral("Meta+F9"));

    endOwnerOf(QStringLiteral("org.freedesktop.impl.portal.desktop.kde"));
    holdIsHeard("the KDE backend ended");

    // The backend ends the session as a desktop does (its Close), and the
    // portal says Closed.
    QDBusMessage close = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.desktop.kde"),
        PortalRequest::sessionPath(bus, PortalShortcutKeyMonitor::kSessionToken),
        QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Close"));
    ASSERT_EQ(bus.call(close, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !monitor.isBound(); }, 5000)) << "the Closed signal was missed";
    holdIsHeard("the session was closed");
    EXPECT_EQ(failures, 0);

    hotkeys.stop();
}

// Text with non-Latin letters on the clipboard, then Ctrl+V through the
// RemoteDesktop portal, lands once in a native Wayland Qt field. KDE asks
// nothing; GNOME's consent dialog is answered from its keyboard.
TEST_F(PortalInputTest, ThePasteKeyLandsInANativeWaylandWindowOnce)
{
    X11DesktopSession xSession;
    ASSERT_TRUE(xSession.isInputTrusted()) << "XWayland's display does not open";
    PortalRemoteKeyboard keyboard(QDBusConnection::sessionBus());
    QProcess wlCopy;
    const auto stopCopy = qScopeGuard([&] {
        wlCopy.kill();
        wlCopy.waitForFinished(3000);
    });
    // KWin hands X's clipboard to native windows only while an X window is
    // active: there the text goes through its data-control clipboard.
    PortalDesktopSession::ClipboardWriter waylandClipboard;
    if (compositor() == "kwin") {
        waylandClipboard = [&wlCopy](QString text) -> QCoro::Task<bool> {
            wlCopy.start(QStringLiteral("wl-copy"),
                { QStringLiteral("--foreground"), QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8"),
                    text });
            co_return wlCopy.waitForStarted(3000);
        };
    }
    PortalDesktopSession desktop(xSession, keyboard, waylandClipboard);
    startRemoteKeyboard(keyboard);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(desktop.isInputTrusted());

    TextFieldClient field;
    startNativeField(field);
    ASSERT_FALSE(HasFatalFailure());

    const QString text = QStringLiteral("Привет, Anna — café");
    ASSERT_TRUE(awaitTask(desktop.setClipboardText(text)));
    pause(300);
    EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::posted);
    EXPECT_TRUE(field.waitForText([&](const QString& now) { return now == text; }, 10000))
        << "the field holds \"" << field.text().toStdString() << '"';
    pause(1000);
    EXPECT_EQ(field.text(), text) << "the text landed more than once";
}

// GNOME's question, asked before and left unanswered: a paste into a native
// window waits for it only briefly, then says it could not press the
// shortcut (the words stay on the clipboard), and nothing lands; the
// question stays open meanwhile. (A paste that asks itself waits for the
// answer: kQuestionWait.)
TEST_F(GnomeQuestionTest, ThePasteKeyWaitsOnlyBrieflyForAnUnansweredQuestion)
{
    // The question outlives the test's body: what it notes outlives it too.
    static bool prepared = false;
    static bool finished = false;
    auto asking = prepareInto(keyboard, prepared, finished);
    ASSERT_EQ(keyboard.state(), PortalRemoteKeyboard::State::starting);
    TextFieldClient field;
    startNativeField(field);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(awaitTask(desktop.setClipboardText(QStringLiteral("Unanswered"))));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::failed);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, PortalDesktopSession::kConsentWait - std::chrono::milliseconds(200));
    EXPECT_LT(waited, PortalDesktopSession::kConsentWait + std::chrono::seconds(3));
    EXPECT_EQ(keyboard.state(), PortalRemoteKeyboard::State::starting);
    EXPECT_TRUE(desktop.isInputTrusted());
    pause(1000);
    EXPECT_EQ(field.text(), QString()) << "something was pressed into the field";
}

// Turned down from the dialog's keyboard, the remote keyboard is not asked
// for again in the run, also once the desktop's closing of the session has
// come in: a paste into a native window is refused at once, while X
// applications can still be pasted into.
TEST_F(GnomeQuestionTest, ATurnedDownQuestionHoldsForTheRun)
{
    bool prepared = true;
    bool finished = false;
    auto preparing = prepareInto(keyboard, prepared, finished);
    pause(2500);
    keys.key(kEscape, true);
    keys.key(kEscape, false);
    ASSERT_TRUE(FakeService::waitUntil([&] { return finished; }, 10000)) << "the dialog was not turned down";
    EXPECT_FALSE(prepared);
    pause(1000);
    EXPECT_EQ(keyboard.state(), PortalRemoteKeyboard::State::refused);
    EXPECT_TRUE(desktop.isInputTrusted());

    TextFieldClient field;
    startNativeField(field);
    if (HasFatalFailure())
        return;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::declined);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(keyboard.state(), PortalRemoteKeyboard::State::refused);
}

// Two texts pasted one right after the other into a native Wayland Qt field
// land each as it is: the paste key waits until the compositor has the new
// clipboard, and pastes neither the previous text nor nothing.
TEST_F(PortalInputTest, ThePasteKeyPastesEachOfTwoTextsInARow)
{
    X11DesktopSession xSession;
    ASSERT_TRUE(xSession.isInputTrusted()) << "XWayland's display does not open";
    PortalRemoteKeyboard keyboard(QDBusConnection::sessionBus());
    // KWin's native windows get the text through its data-control
    // clipboard, as the application hands it over.
    std::unique_ptr<WlrootsDesktopSession> dataControl;
    PortalDesktopSession::ClipboardWriter waylandClipboard;
    if (compositor() == "kwin") {
        dataControl = std::make_unique<WlrootsDesktopSession>(nullptr);
        waylandClipboard = [clipboard = dataControl.get()](QString text) -> QCoro::Task<bool> {
            co_return co_await clipboard->setClipboardText(std::move(text));
        };
    }
    PortalDesktopSession desktop(xSession, keyboard, waylandClipboard);
    startRemoteKeyboard(keyboard);
    ASSERT_FALSE(HasFatalFailure());

    TextFieldClient field;
    startNativeField(field);
    ASSERT_FALSE(HasFatalFailure());

    const QString first = QStringLiteral("The first sentence.");
    const QString second = QStringLiteral(" Вторая — другая.");
    const struct {
        QString text;
        QString fieldAfter;
    } pastes[] = { { first, first }, { second, first + second } };
    for (const auto& paste : pastes) {
        ASSERT_TRUE(awaitTask(desktop.setClipboardText(paste.text)));
        ASSERT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::posted);
        EXPECT_TRUE(field.waitForText([&](const QString& now) { return now == paste.fieldAfter; }, 5000))
            << "after pasting \"" << paste.text.toStdString() << "\" the field holds \"" << field.text().toStdString()
            << '"';
    }
    pause(1000);
    EXPECT_EQ(field.text(), first + second);
}

// KWin names its active window, native ones too, through the script it runs
// for us: a native terminal (Konsole; foot 1.13 ends at once with SIGFPE on
// KWin's virtual output) gets Ctrl+Shift+V through the portal's keyboard,
// where Ctrl+V would type a control character, and holds the text exactly
// once; a native Qt field still gets Ctrl+V.
TEST_F(PortalInputTest, ANativeTerminalOnKwinGetsItsOwnPasteShortcut)
{
    if (compositor() != "kwin")
        GTEST_SKIP() << "mutter's portal names no native window (LIMITATIONS.md)";
    X11DesktopSession xSession;
    ASSERT_TRUE(xSession.isInputTrusted()) << "XWayland's display does not open";
    PortalRemoteKeyboard keyboard(QDBusConnection::sessionBus());
    WlrootsDesktopSession dataControl(nullptr);
    PortalDesktopSession desktop(xSession, keyboard, [&dataControl](QString text) -> QCoro::Task<bool> {
        co_return co_await dataControl.setClipboardText(std::move(text));
    });
    KwinActiveWindow kwin(QDBusConnection::sessionBus());
    ASSERT_TRUE(awaitTask(kwin.start())) << "KWin did not run the active window's script";
    desktop.setNativeWindow([&kwin] { return kwin.window(); });
    startRemoteKeyboard(keyboard);
    ASSERT_FALSE(HasFatalFailure());

    QTemporaryDir folder;
    TypedTerminal konsole(folder.filePath(QStringLiteral("konsole.txt")), TypedTerminal::Program::konsole);
    ASSERT_TRUE(konsole.start());
    ASSERT_TRUE(FakeService::waitUntil(
        [&] {
            const auto window = kwin.window();
            return konsole.isTyping() && window && PortalDesktopSession::isTerminal(*window);
        },
        20000))
        << "KWin never reported Konsole active, but \""
        << (kwin.window() ? kwin.window()->className.toStdString() : std::string("nothing")) << '"';
    pause(500);
    const QString command = QStringLiteral("ls -la ~/Привет");
    ASSERT_TRUE(awaitTask(desktop.setClipboardText(command)));
    EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::posted);
    EXPECT_TRUE(FakeService::waitUntil([&] { return konsole.text() == command; }, 10000))
        << "Konsole got \"" << konsole.text().toStdString() << '"';
    pause(1000);
    EXPECT_EQ(konsole.text(), command) << "the text landed more than once";

    // A native field is no terminal: Ctrl+V.
    TextFieldClient field;
    startNativeField(field);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return kwin.window() && !PortalDesktopSession::isTerminal(*kwin.window()); }, 10000));
    const QString text = QStringLiteral("Not a terminal");
    ASSERT_TRUE(awaitTask(desktop.setClipboardText(text)));
    EXPECT_EQ(awaitTask(desktop.postPasteKeystroke()), DesktopSession::PasteResult::posted);
    EXPECT_TRUE(field.waitForText([&](const QString& now) { return now == text; }, 10000))
        << "the field holds \"" << field.text().toStdString() << '"';
}
