// The real executable dictating into a native Wayland window of a headless
// wlroots compositor (scripts/with-test-compositor sway): a Qt text field
// with QT_QPA_PLATFORM=wayland has the keyboard, and the hotkey comes as the
// press and release commands sway's key bindings run
// (`bindsym --no-repeat` and `bindsym --release`). The text goes on the
// clipboard through wlr-data-control and the paste key through a virtual
// keyboard of the application's own. On KWin the hotkey is the desktop
// portal's shortcut, held through KWin's own input, and the paste key goes
// through its RemoteDesktop portal, as it does on mutter once GNOME's
// consent is given.
#include "ComposedApp/AppDriver.h"
#include "WaylandSession/WaylandSessionSupport.h"
#include "support/CompositorKeys.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/NativeTextField.h"
#include "support/TonePlayer.h"
#include "support/TypedTerminal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

void pause(int milliseconds)
{
    FakeService::waitUntil([] { return false; }, milliseconds);
}

// What sway's key binding runs, in the application's session (its runtime
// folder holds the instance's socket).
int dictationCommand(const QProcessEnvironment& env, const char* command)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(VELLDESK_EXECUTABLE), { QStringLiteral("--dictation"), QString::fromLatin1(command) });
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString swayFocusedAppId()
{
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") });
    sway.waitForFinished(5000);
    const QByteArray tree = sway.readAllStandardOutput();
    // The focused node is the only one that says so; its app_id is nearby.
    const qsizetype focused = tree.indexOf("\"focused\": true");
    const qsizetype app = tree.indexOf("\"app_id\": \"", focused);
    if (focused < 0 || app < 0)
        return {};
    const qsizetype start = app + 11;
    return QString::fromUtf8(tree.mid(start, tree.indexOf('"', start) - start));
}

// The clipboard as another Wayland client reads it.
QString clipboardText()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), { QStringLiteral("--no-newline") });
    paste.waitForFinished(5000);
    return QString::fromUtf8(paste.readAllStandardOutput());
}

bool swayCommand(const QString& command)
{
    return QProcess::execute(QStringLiteral("swaymsg"), { command }) == 0;
}

class NativeWaylandDictationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE"))
            GTEST_SKIP() << "sway cannot run here: " << qgetenv("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE").constData();
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR"))
            GTEST_SKIP() << "no headless compositor (scripts/with-test-compositor sway|mutter)";
        if (!AppDriver::servicesAvailable() || qEnvironmentVariableIsEmpty("VELLDESK_TEST_MIC_FEED_SINK"))
            GTEST_SKIP() << "no accessibility bus or microphone feed (scripts/with-test-services)";
        ASSERT_TRUE(home.isValid());
    }

    QProcessEnvironment environment() { return waylandSessionLaunch(home.path(), service); }

    // The phrase spoken into the microphone between `down` and `up`; just
    // before `up`, `whileHeld`, if given.
    void speakBetween(const QString& phrase, const std::function<void()>& down, const std::function<void()>& up,
        const std::function<void()>& whileHeld = {})
    {
        const QString speech = TonePlayer::writeSpeechWav(home.path(), phrase);
        ASSERT_FALSE(speech.isEmpty()) << "espeak-ng wrote nothing";
        QProcess player;
        player.start(QStringLiteral("paplay"),
            { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech });
        ASSERT_TRUE(player.waitForStarted());
        pause(300);
        down();
        FakeService::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 15000);
        pause(400);
        if (whileHeld)
            whileHeld();
        up();
    }

    // One dictation: the phrase spoken between the press and the release
    // commands, or between two toggles (hands-free).
    void dictate(const QString& phrase, bool handsFree = false)
    {
        speakBetween(
            phrase, [&] { ASSERT_EQ(dictationCommand(env, handsFree ? "toggle" : "press"), 0); },
            [&] { ASSERT_EQ(dictationCommand(env, handsFree ? "toggle" : "release"), 0); });
    }

    // The application on this session, its main window shown; the
    // provider's last words for a dictation are `transcript`.
    // `nativeWindows`: the application's own windows native Wayland ones
    // (VELLDESK_NATIVE_WAYLAND=1).
    void startApp(AppDriver& app, const QString& transcript, bool nativeWindows = false)
    {
        env = environment();
        if (nativeWindows)
            env.insert(QStringLiteral("VELLDESK_NATIVE_WAYLAND"), QStringLiteral("1"));
        service.realtime().onAudio = nullptr;
        service.realtime().setFinalizeTranscript(transcript);
        ASSERT_TRUE(app.start(env));
        // A guard, not the time a start takes: beside a build, mutter's
        // software rendering and XWayland start the window in tens of
        // seconds.
        ASSERT_TRUE(app.waitFor("sidebar-history", 90000))
            << "the main window never showed:\n"
            << app.output().constData() << app.threads() << compositorLogTail();
    }

    // The field comes to hold `expected` and keeps it: nothing lands twice.
    static void expectFieldHolds(NativeTextField& field, const QString& expected)
    {
        EXPECT_TRUE(FakeService::waitUntil([&] { return field.text() == expected; }, 20000))
            << "the field has \"" << field.text().toStdString() << '"';
        pause(1500);
        EXPECT_EQ(field.text(), expected) << "the text landed more than once or changed later";
    }

    // The application on sway, or on KWin with its portal's shortcut bound;
    // skips elsewhere.
    void startOnSwayOrKwin(AppDriver& app, const QString& transcript, bool nativeWindows, const char* whyNotElsewhere)
    {
        const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
        if (compositor != "sway" && compositor != "kwin")
            GTEST_SKIP() << whyNotElsewhere;
        if (compositor == "kwin" && qgetenv("VELLDESK_TEST_PORTAL") != "running")
            GTEST_SKIP() << "no desktop portal: " << qgetenv("VELLDESK_TEST_PORTAL").constData();
        if (compositor == "kwin") {
            QString keysError;
            ASSERT_TRUE(heldKeys.start(&keysError)) << keysError.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(startApp(app, transcript, nativeWindows));
        if (compositor == "kwin") {
            ASSERT_TRUE(FakeService::waitUntil(
                [&] { return app.output().contains("Push-to-talk bound through the portal (Meta+F9)"); }, 15000));
        }
    }

    // The push-to-talk key going down or up as sway or KWin hears it: the
    // command sway's binding runs, or the portal's Super+F9 through KWin.
    void pushToTalk(bool down)
    {
        constexpr int kSuperL = 133, kF9 = 75;
        if (qgetenv("VELLDESK_TEST_COMPOSITOR") == "sway") {
            ASSERT_EQ(dictationCommand(env, down ? "press" : "release"), 0);
        } else if (down) {
            ASSERT_TRUE(heldKeys.key(kSuperL, true));
            ASSERT_TRUE(heldKeys.key(kF9, true));
        } else {
            ASSERT_TRUE(heldKeys.key(kF9, false));
            ASSERT_TRUE(heldKeys.key(kSuperL, false));
        }
    }

    QTemporaryDir home;
    DevService service;
    QProcessEnvironment env;
    CompositorKeys heldKeys;
};

} // namespace

// With the us layout and then with a Russian one, a held dictation lands in
// the native field exactly once; the field keeps the keyboard throughout.
// A command with no instance running says so and starts none.
TEST_F(NativeWaylandDictationTest, HeldDictationLandsOnceInANativeFieldWithEitherLayout)
{
    if (qgetenv("VELLDESK_TEST_COMPOSITOR") != "sway")
        GTEST_SKIP() << "the paste into native windows is built for wlroots compositors (sway) only";
    env = environment();
    EXPECT_EQ(dictationCommand(env, "press"), 1) << "a command with no instance running must fail";
    EXPECT_EQ(dictationCommand(env, "hold"), 2);

    AppDriver app;
    ASSERT_NO_FATAL_FAILURE(startApp(app, QStringLiteral("remind me to call anna")));
    EXPECT_NE(app.output().indexOf("Paste into native Wayland windows: wlr-data-control and a virtual keyboard"), -1)
        << "the compositor's protocols were not found";
    EXPECT_NE(app.output().indexOf("Session: Wayland (wlroots), dictation input every window, with a key bound in the "
                                   "compositor"),
        -1);

    NativeTextField field;
    ASSERT_TRUE(field.start({ QStringLiteral("--kind"), QStringLiteral("line"), QStringLiteral("--title"),
        QStringLiteral("Native field") }))
        << "the native text field never became active";
    ASSERT_TRUE(
        FakeService::waitUntil([] { return swayFocusedAppId() == QLatin1String("VellDeskTextFieldProgram"); }, 10000))
        << "sway gives the keyboard to \"" << swayFocusedAppId().toStdString() << '"';
    // The microphone warms up and the dictation session is fetched ahead of the key.
    pause(3000);

    dictate(QStringLiteral("Remind me to call Anna"));
    const QString first = QStringLiteral("Remind me to call anna.");
    EXPECT_TRUE(FakeService::waitUntil([&] { return field.text() == first; }, 20000))
        << "the field has \"" << field.text().toStdString() << "\", the clipboard \"" << clipboardText().toStdString()
        << '"';
    pause(1500);
    EXPECT_EQ(field.text(), first) << "the text landed more than once or changed later";
    EXPECT_EQ(swayFocusedAppId(), QStringLiteral("VellDeskTextFieldProgram")) << "the pill took the keyboard";

    // The keyboard's layout carries Cyrillic letters, and so does the text.
    ASSERT_TRUE(swayCommand(QStringLiteral("input type:keyboard xkb_layout ru")));
    service.realtime().setFinalizeTranscript(QStringLiteral("позвони анне"));
    pause(1500);
    dictate(QStringLiteral("Remind me to call Anna"));
    EXPECT_TRUE(FakeService::waitUntil([&] { return field.text().contains(QStringLiteral("озвони анне")); }, 20000))
        << "the field has \"" << field.text().toStdString() << "\", the clipboard \"" << clipboardText().toStdString()
        << '"';
    pause(1500);
    EXPECT_EQ(field.text().count(QStringLiteral("озвони анне")), 1)
        << "the field has \"" << field.text().toStdString() << '"';
    EXPECT_TRUE(field.text().startsWith(first)) << "the field has \"" << field.text().toStdString() << '"';

    // Hands-free, as a GNOME custom shortcut runs it: one toggle starts, the next stops.
    service.realtime().setFinalizeTranscript(QStringLiteral("see you at noon"));
    const QString before = field.text();
    pause(1500);
    dictate(QStringLiteral("See you at noon"), true);
    EXPECT_TRUE(FakeService::waitUntil([&] { return field.text().endsWith(QStringLiteral("ee you at noon.")); }, 20000))
        << "the field has \"" << field.text().toStdString() << '"';
    pause(1000);
    EXPECT_EQ(field.text().count(QStringLiteral("ee you at noon")), 1)
        << "the field has \"" << field.text().toStdString() << '"';
    EXPECT_TRUE(field.text().startsWith(before));

    // The screenshots go to VELLDESK_SCREENSHOT_DIR where it is set.
    if (!qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR"))
        QProcess::execute(QStringLiteral("grim"),
            { qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR") + QStringLiteral("/wayland-sway-native-field.png") });
    EXPECT_TRUE(app.isRunning());
}

// GNOME's custom shortcuts run a command on a key's press only: the toggle
// command starts a hands-free dictation and the next ends it, which lands
// once in xterm. The desktop portal's question is not asked at the start
// (it would come over the main window), nor for a paste into an X
// application, which goes as on X11.
TEST_F(NativeWaylandDictationTest, TheToggleCommandDictatesHandsFreeIntoAnXApplicationOnGnome)
{
    if (qgetenv("VELLDESK_TEST_COMPOSITOR") != "mutter")
        GTEST_SKIP() << "the GNOME toggle runs on mutter (scripts/with-test-compositor mutter)";
    const bool portal = qgetenv("VELLDESK_TEST_PORTAL") == "running";
    AppDriver app;
    ASSERT_NO_FATAL_FAILURE(startApp(app, QStringLiteral("remind me to call anna")));
    // With the desktop portal, the paste reaches native windows too (after GNOME's consent).
    EXPECT_NE(
        app.output().indexOf(portal ? "Session: Wayland (GNOME), dictation input every window, with a key bound in the "
                                      "compositor, paste through the RemoteDesktop portal (asks once)"
                                    : "Session: Wayland (GNOME), dictation input X applications only"),
        -1);

    TypedTerminal xterm(home.filePath(QStringLiteral("typed.txt")));
    ASSERT_TRUE(xterm.start());
    // xterm takes the keyboard, the microphone warms up and the session is fetched.
    pause(4000);
    dictate(QStringLiteral("Remind me to call Anna"), true);
    const QString expected = QStringLiteral("Remind me to call anna.");
    EXPECT_TRUE(FakeService::waitUntil([&] { return xterm.text() == expected; }, 20000))
        << "xterm received \"" << xterm.text().toStdString() << '"';
    pause(1500);
    EXPECT_EQ(xterm.text(), expected) << "the text landed more than once or changed later";
    EXPECT_FALSE(app.output().contains("Asking the desktop for a remote keyboard"))
        << "the desktop was asked without a paste into a native window";
    EXPECT_TRUE(app.isRunning());
}

// On KWin the push-to-talk key is the desktop portal's shortcut, Super+F9,
// held while a native Wayland field has the keyboard: the pill shows, the
// words land in the field exactly once, and a short second press is a tap
// that lands nothing.
TEST_F(NativeWaylandDictationTest, PortalShortcutDictatesIntoANativeFieldOnKwin)
{
    if (qgetenv("VELLDESK_TEST_COMPOSITOR") != "kwin")
        GTEST_SKIP() << "the portal's shortcut is KDE's (scripts/with-test-compositor kwin)";
    if (qgetenv("VELLDESK_TEST_PORTAL") != "running")
        GTEST_SKIP() << "no desktop portal: " << qgetenv("VELLDESK_TEST_PORTAL").constData();
    constexpr int kSuperL = 133, kF9 = 75;
    CompositorKeys keys;
    QString keysError;
    ASSERT_TRUE(keys.start(&keysError)) << keysError.toStdString();
    AppDriver app;
    ASSERT_NO_FATAL_FAILURE(startApp(app, QStringLiteral("привет, анна")));
    EXPECT_NE(app.output().indexOf("Session: Wayland (KDE Plasma), dictation input everywhere, hotkey through the "
                                   "GlobalShortcuts portal, paste through the RemoteDesktop portal"),
        -1);
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return app.output().contains("Push-to-talk bound through the portal (Meta+F9)"); }, 15000))
        << "the shortcut was not bound";

    NativeTextField field;
    ASSERT_TRUE(field.start({ QStringLiteral("--kind"), QStringLiteral("line"), QStringLiteral("--title"),
        QStringLiteral("Native field") }))
        << "the native text field never became active";
    pause(3000);

    // Super+F9 held while the phrase is spoken into the microphone; then,
    // the keys still down, `whileHeld`.
    const auto holdWhileSpeaking = [&](const std::function<void()>& whileHeld) {
        speakBetween(
            QStringLiteral("Hello Anna"),
            [&] {
                ASSERT_TRUE(keys.key(kSuperL, true));
                ASSERT_TRUE(keys.key(kF9, true));
            },
            [&] {
                ASSERT_TRUE(keys.key(kF9, false));
                ASSERT_TRUE(keys.key(kSuperL, false));
            },
            whileHeld);
    };
    holdWhileSpeaking([&] {
        if (!qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR"))
            keys.screenshot(
                qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR") + QStringLiteral("/wayland-kwin-native-held.png"));
    });

    const QString expected = QStringLiteral("Привет, анна.");
    expectFieldHolds(field, expected);
    if (!qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR"))
        keys.screenshot(
            qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR") + QStringLiteral("/wayland-kwin-native-field.png"));

    // A short press is a tap: nothing more lands.
    ASSERT_TRUE(keys.key(kSuperL, true));
    ASSERT_TRUE(keys.key(kF9, true));
    ASSERT_TRUE(keys.key(kF9, false));
    ASSERT_TRUE(keys.key(kSuperL, false));
    pause(1500);
    EXPECT_EQ(field.text(), expected);

    // The portal's process ends during a hold (as a restart of it does): the
    // hold ends as at a release, and its words are finished and kept (with
    // the keys still down the paste would carry Super: the pill says where
    // they are); the shortcut is bound again while the keys are still down,
    // held for 6 s more, and that starts no second dictation; the next hold
    // dictates into the field as the first did.
    const QString before = field.text();
    service.realtime().setFinalizeTranscript(QStringLiteral("final words"));
    const qsizetype starts = app.output().count("Push-to-talk started");
    holdWhileSpeaking([&] {
        const uint portalPid
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.portal.Desktop"));
        ASSERT_GT(portalPid, 0u);
        ::kill(pid_t(portalPid), SIGTERM);
        ASSERT_TRUE(FakeService::waitUntil(
            [&] { return app.output().count("Push-to-talk bound through the portal (Meta+F9)") == 2; }, 20000))
            << "the shortcut was not bound again after the portal ended";
        pause(6000);
        EXPECT_EQ(app.output().count("Push-to-talk started"), starts + 1)
            << "the keys held across the new binding started a dictation";
    });
    pause(3000);
    EXPECT_EQ(app.output().count("Push-to-talk started"), starts + 1)
        << "the keys held across the new binding started a dictation at their release";
    EXPECT_EQ(field.text().count(QStringLiteral("inal words")), 0)
        << "pasted with the keys down: the field has \"" << field.text().toStdString() << '"';
    EXPECT_TRUE(app.output().contains("Modifier keys still held after 500ms"))
        << "the cut-off hold's words were not kept as a held key's";
    // Kept as a failed paste keeps them: a recovery copy beside the history.
    const QDir recovery(home.filePath(QStringLiteral("XDG_DATA_HOME/VellDesk/DictationRecovery")));
    QStringList kept;
    for (const QFileInfo& file : recovery.entryInfoList(QDir::Files)) {
        QFile copy(file.filePath());
        if (copy.open(QIODevice::ReadOnly))
            kept << QString::fromUtf8(copy.readAll());
    }
    EXPECT_TRUE(kept.contains(QStringLiteral("Final words."))) << "kept: " << kept.join(u'|').toStdString();
    service.realtime().setFinalizeTranscript(QStringLiteral("thanks a lot"));
    pause(1000);
    holdWhileSpeaking({});
    EXPECT_TRUE(FakeService::waitUntil([&] { return field.text().endsWith(QStringLiteral("hanks a lot.")); }, 20000))
        << "the field has \"" << field.text().toStdString() << '"';
    pause(1500);
    EXPECT_EQ(field.text().count(QStringLiteral("hanks a lot")), 1)
        << "the field has \"" << field.text().toStdString() << '"';
    EXPECT_TRUE(field.text().startsWith(before)) << "the field has \"" << field.text().toStdString() << '"';
    EXPECT_TRUE(app.isRunning());
}

// On mutter the paste into a native Wayland window goes through the desktop
// portal's remote keyboard: GNOME asks nothing as the application starts,
// and asks at the first paste into a native window, which waits for the
// answer. Turned down, the pill says that the paste was declined and how to
// allow it; allowed (in the next run), the toggled dictation lands exactly
// once in the native field, and the next one without a second question.
TEST_F(NativeWaylandDictationTest, TheToggleCommandDictatesIntoANativeFieldOnGnomeOnceAllowed)
{
    if (qgetenv("VELLDESK_TEST_COMPOSITOR") != "mutter")
        GTEST_SKIP() << "GNOME's consent runs on mutter (scripts/with-test-compositor mutter)";
    if (qgetenv("VELLDESK_TEST_PORTAL") != "running")
        GTEST_SKIP() << "no desktop portal: " << qgetenv("VELLDESK_TEST_PORTAL").constData();
    constexpr int kReturn = 36, kTab = 23, kShiftL = 50, kEscape = 9;
    CompositorKeys keys;
    QString keysError;
    ASSERT_TRUE(keys.start(&keysError)) << keysError.toStdString();
    const QString expected = QStringLiteral("Привет, анна.");
    for (const bool allowed : { false, true }) {
        SCOPED_TRACE(allowed ? "GNOME's question allowed" : "GNOME's question turned down");
        AppDriver app;
        ASSERT_NO_FATAL_FAILURE(startApp(app, QStringLiteral("привет, анна")));
        NativeTextField field;
        ASSERT_TRUE(field.start({ QStringLiteral("--kind"), QStringLiteral("line"), QStringLiteral("--title"),
            QStringLiteral("Native field") }))
            << "the native text field never became active";
        pause(3000);
        EXPECT_FALSE(app.output().contains("Asking the desktop for a remote keyboard"))
            << "the desktop was asked before a paste needed it";
        dictate(QStringLiteral("Hello Anna"), true);
        ASSERT_TRUE(FakeService::waitUntil(
            [&] { return app.output().contains("Asking the desktop for a remote keyboard to paste with"); }, 20000))
            << "the paste into the native field did not ask";
        // The dialog takes a moment to show, and has the keyboard.
        pause(2500);
        if (!allowed) {
            ASSERT_TRUE(keys.key(kEscape, true));
            ASSERT_TRUE(keys.key(kEscape, false));
            EXPECT_TRUE(app.waitForText("Pasting into this window was declined", 15000))
                << "the pill does not say the paste was declined";
            EXPECT_FALSE(app.output().contains("X11 session"));
            EXPECT_EQ(field.text(), QString());
            continue;
        }
        // Return turns "Allow remote interaction" on, Shift+Tab goes to
        // Share, Return presses it.
        ASSERT_TRUE(keys.key(kReturn, true));
        ASSERT_TRUE(keys.key(kReturn, false));
        pause(500);
        ASSERT_TRUE(keys.key(kShiftL, true));
        ASSERT_TRUE(keys.key(kTab, true));
        ASSERT_TRUE(keys.key(kTab, false));
        ASSERT_TRUE(keys.key(kShiftL, false));
        pause(300);
        ASSERT_TRUE(keys.key(kReturn, true));
        ASSERT_TRUE(keys.key(kReturn, false));
        expectFieldHolds(field, expected);
        if (!qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR"))
            keys.screenshot(
                qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR") + QStringLiteral("/wayland-mutter-native-field.png"));
        pause(1500);
        dictate(QStringLiteral("Hello Anna"), true);
        EXPECT_TRUE(
            FakeService::waitUntil([&] { return field.text().count(QStringLiteral("ривет, анна.")) == 2; }, 20000))
            << "the field has \"" << field.text().toStdString() << '"';
        EXPECT_EQ(app.output().count("Asking the desktop for a remote keyboard"), 1) << "asked a second time";
        EXPECT_TRUE(app.isRunning());
    }
}

// With the application's windows native Wayland ones, the pill is a
// layer-shell surface that takes no keyboard: on sway the field keeps the
// keyboard through the hold, and on KWin the words land in it.
TEST_F(NativeWaylandDictationTest, ThePillOfNativeWindowsLeavesTheFieldTheKeyboard)
{
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    AppDriver app;
    startOnSwayOrKwin(
        app, QStringLiteral("remind me to call anna"), true, "a layer shell is sway's and KWin's (mutter has none)");
    if (IsSkipped() || HasFatalFailure())
        return;
    NativeTextField field;
    ASSERT_TRUE(field.start({ QStringLiteral("--kind"), QStringLiteral("line"), QStringLiteral("--title"),
        QStringLiteral("Native field") }))
        << "the native text field never became active";
    pause(3000);

    speakBetween(
        QStringLiteral("Remind me to call Anna"), [&] { pushToTalk(true); }, [&] { pushToTalk(false); },
        [&] {
            EXPECT_TRUE(FakeService::waitUntil(
                [&] {
                    return app.output().contains("The dictation pill is a layer-shell surface that takes no keyboard");
                },
                5000))
                << "the pill was shown as a window";
            pause(500);
            const QString shots = qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR");
            if (compositor == "sway") {
                EXPECT_EQ(swayFocusedAppId(), QStringLiteral("VellDeskTextFieldProgram"))
                    << "the pill took the keyboard";
                if (!shots.isEmpty())
                    QProcess::execute(
                        QStringLiteral("grim"), { shots + QStringLiteral("/wayland-sway-native-pill.png") });
            } else if (!shots.isEmpty()) {
                heldKeys.screenshot(shots + QStringLiteral("/wayland-kwin-native-pill.png"));
            }
        });
    const QString expected = QStringLiteral("Remind me to call anna.");
    expectFieldHolds(field, expected);
    EXPECT_TRUE(app.isRunning());
}

// A native Wayland terminal gets the words with its own paste key, as on
// X11 (Ctrl+Shift+V; Ctrl+V would type a control character there), and
// holds them exactly once: foot on sway, known by its app id, through the
// bound commands; Konsole on KWin, which names its active window to the
// script the application runs in it, through the portal's shortcut. (mutter
// names no native window: LIMITATIONS.md says what a terminal gets there.)
TEST_F(NativeWaylandDictationTest, HeldDictationLandsOnceInANativeTerminal)
{
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    AppDriver app;
    startOnSwayOrKwin(app, QStringLiteral("remind me to call anna"), false,
        "mutter names no native window, so a terminal is not recognised there");
    if (IsSkipped() || HasFatalFailure())
        return;
    if (compositor == "kwin") {
        EXPECT_TRUE(FakeService::waitUntil(
            [&] { return app.output().contains("KWin reports the active window (native windows included)"); }, 15000))
            << "KWin did not run the application's script";
    }
    TypedTerminal terminal(home.filePath(QStringLiteral("typed.txt")),
        compositor == "sway" ? TypedTerminal::Program::foot : TypedTerminal::Program::konsole);
    ASSERT_TRUE(terminal.start());
    ASSERT_TRUE(FakeService::waitUntil([&] { return terminal.isTyping(); }, 20000)) << "the terminal never started";
    if (compositor == "sway") {
        ASSERT_TRUE(FakeService::waitUntil([] { return swayFocusedAppId() == QLatin1String("foot"); }, 10000))
            << "sway gives the keyboard to \"" << swayFocusedAppId().toStdString() << '"';
    }
    // The microphone warms up and the dictation session is fetched ahead of the key.
    pause(3000);

    speakBetween(
        QStringLiteral("Remind me to call Anna"), [&] { pushToTalk(true); }, [&] { pushToTalk(false); });
    const QString expected = QStringLiteral("Remind me to call anna.");
    EXPECT_TRUE(FakeService::waitUntil([&] { return terminal.text() == expected; }, 20000))
        << "the terminal got \"" << terminal.text().toStdString() << '"';
    pause(1500);
    EXPECT_EQ(terminal.text(), expected) << "the text landed more than once or changed later";
    EXPECT_TRUE(app.isRunning());
}
