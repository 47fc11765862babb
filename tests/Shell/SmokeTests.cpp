#include "Client/AccountClient.h"
#include "Platform/TrayHostWatcher.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeXembedTray.h"
#include "support/PrivateFolders.h"
#include "support/PrivateSessionBus.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// A notification server that keeps what it was asked to show.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        m_registered = m_connection.registerObject(
                           QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotifications() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    bool isRegistered() const { return m_registered; }
    // Each notification as its summary, a line break and its body.
    QStringList shown;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
        const QVariantMap&, int)
    {
        shown << summary + QLatin1Char('\n') + body;
        return uint(shown.size());
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The id of a viewable window titled "VellDesk" of process `pid` on the
// display, of the size `size` ("WxH") or of any size; empty while there is none.
QString viewableMainWindow(qint64 pid, const QProcessEnvironment& env, const QString& size = {})
{
    const QRegularExpression line(QStringLiteral(R"((0x[0-9a-f]+) "VellDesk".* (%1)\+)")
                                      .arg(size.isEmpty() ? QStringLiteral("[0-9]+x[0-9]+") : size));
    const QString tree = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") }, env);
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QString owner
            = run(QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID") }, env);
        if (!owner.trimmed().endsWith(QStringLiteral("= %1").arg(pid)))
            continue;
        if (run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id }, env).contains(u"Map State: IsViewable"))
            return id;
    }
    return {};
}

// Whether the main window of process `pid` is on the display, at its first
// size fitted to the 1280x800 test screen with room for a title bar (1200x760).
bool mainWindowMapped(qint64 pid, const QProcessEnvironment& env)
{
    return !viewableMainWindow(pid, env, QStringLiteral("1200x760")).isEmpty();
}

// The window's frame on the screen, title bar and borders included, once the
// window manager has framed it (_NET_FRAME_EXTENTS); empty before.
QRect frameOnScreen(const QString& window, const QProcessEnvironment& env)
{
    static const QRegularExpression extentsLine(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"));
    const auto extents = extentsLine.match(
        run(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS") }, env));
    if (!extents.hasMatch())
        return {};
    const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window }, env);
    const auto field = [&info](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    const QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    return client.marginsAdded(QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
        extents.captured(2).toInt(), extents.captured(4).toInt()));
}

bool finished(QProcess& process, int timeoutMs)
{
    return FakeService::waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

// The real executable in private folders, on a private session bus with a
// tray watcher, against the development service. It maps its window and
// registers its tray item; a second launch hands over the sign-in link this
// instance asked for and exits 0, and the first verifies it and signs in;
// SIGTERM ends the first with status 0 and no socket left behind. The
// launch has run the permission migrations once.
TEST(SmokeTest, RealExecutableSignsInFromAHandedOverLinkAndEndsCleanlyOnTerm)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeStatusNotifierWatcher watcher(bus.connection(QStringLiteral("smoke-bus")));
    ASSERT_TRUE(watcher.isRegistered());

    DevService service;
    service.http().setKeepsRequests(true);
    APIClient client(service.baseUrl());
    awaitTask(client.account().requestMagicLink(QStringLiteral("someone@example.com"), QStringLiteral("macos"),
        std::nullopt, std::nullopt, true, std::nullopt, std::nullopt));
    const auto link = service.lastSignInLink();
    ASSERT_TRUE(link);

    QProcessEnvironment env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path()));
    const bool onDisplay = env.contains(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("VELL_API_BASE_URL"), service.baseUrl().toString());
    const QString socket = home.filePath(QStringLiteral("XDG_RUNTIME_DIR/VellDesk/instance.sock"));
    {
        // The link request this instance is taken to have sent a minute ago.
        QSettings settings(
            home.filePath(QStringLiteral("XDG_CONFIG_HOME/VellDesk/VellDesk.conf")), QSettings::NativeFormat);
        settings.setValue(QStringLiteral("pendingMagicLinkRequestedAt"),
            QDateTime::currentDateTimeUtc().addSecs(-60).toSecsSinceEpoch());
    }

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(VELLDESK_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(FakeService::waitUntil([&] { return QFileInfo::exists(socket); }, 10000));

    if (onDisplay) {
        EXPECT_TRUE(FakeService::waitUntil([&] { return mainWindowMapped(first.processId(), env); }, 10000))
            << "no viewable main window of the process on the display";
        EXPECT_TRUE(FakeService::waitUntil([&] { return !watcher.items().isEmpty(); }, 10000))
            << "the tray item did not register";
        if (!watcher.items().isEmpty()) {
            // The item's bus name belongs to the application's process.
            const QString owner = watcher.items().first().section(QLatin1Char('/'), 0, 0);
            EXPECT_EQ(qint64(bus.connection(QStringLiteral("smoke-bus")).interface()->servicePid(owner).value()),
                first.processId())
                << watcher.items().first().toStdString();
        }
    } else {
        std::printf("No DISPLAY: the window and tray checks need Xvfb and are left out.\n");
    }

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(VELLDESK_EXECUTABLE), { link->toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(finished(second, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    const auto verifies = [&] { return service.http().requests("POST", QStringLiteral("/api/auth/verify-magic")); };
    ASSERT_TRUE(FakeService::waitUntil([&] { return !verifies().isEmpty(); }, 10000)) << "no verify request";
    EXPECT_TRUE(verifies().first().body.contains(QUrlQuery(*link).queryItemValue(QStringLiteral("token")).toUtf8()));
    const auto signedIn = [&] {
        for (const auto& request : service.http().requests("GET", QStringLiteral("/api/auth/me")))
            if (request.header("Authorization").startsWith("Bearer "))
                return true;
        return false;
    };
    EXPECT_TRUE(FakeService::waitUntil(signedIn, 10000)) << "the verified link did not sign in";

    // A link over the hand-over limit does not reach the running instance,
    // and the launch says so on screen: no one sees its status or its log.
    FakeNotifications notifications(bus.connection(QStringLiteral("smoke-bus")));
    ASSERT_TRUE(notifications.isRegistered());
    QProcess oversized;
    oversized.setProcessEnvironment(env);
    oversized.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    oversized.start(QStringLiteral(VELLDESK_EXECUTABLE),
        { QStringLiteral("velldesk://auth/verify?token=") + QString(70 * 1024, QLatin1Char('x')) });
    ASSERT_TRUE(finished(oversized, 10000));
    EXPECT_EQ(oversized.exitCode(), 1);
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown.first(),
        QStringLiteral("VellDesk could not open the link\nThe link is too long to open. Open it again from the "
                       "e-mail, or ask for a new sign-in link."));
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(finished(first, 15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

// The real executable's launch on a 1024x700 display of its own, with a
// private bus, private folders and the development service.
struct SmallScreenLaunch {
    XvfbDisplay display { "1024x700x24" };
    QTemporaryDir home;
    PrivateSessionBus bus;
    DevService service;

    void checkServices() const
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path()));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("VELL_API_BASE_URL"), service.baseUrl().toString());
        return env;
    }
};

// On a 1024x700 screen under a window manager the first window is placed
// with its whole frame, title bar included, inside the screen: it can be
// moved and closed with the mouse.
TEST(MainWindowPlacementTest, TheWholeFrameStartsInsideASmallScreen)
{
    SmallScreenLaunch launch;
    if (!launch.display.isRunning() || !launch.display.startWindowManager())
        GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(launch.checkServices());
    QProcessEnvironment env = launch.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELLDESK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString window;
    QRect frame;
    EXPECT_TRUE(FakeService::waitUntil(
        [&] {
            window = viewableMainWindow(app.processId(), env);
            frame = window.isEmpty() ? QRect() : frameOnScreen(window, env);
            return !frame.isEmpty();
        },
        15000))
        << "no framed main window of the process on the display";
    const QRect screen(0, 0, 1024, 700);
    EXPECT_TRUE(screen.contains(frame)) << "the frame is at " << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height() << "; the display's windows:\n"
                                        << qPrintable(run(QStringLiteral("xwininfo"),
                                               { QStringLiteral("-root"), QStringLiteral("-tree") }, env));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(finished(app, 15000)) << "the application did not end within 15 s of SIGTERM";
    EXPECT_EQ(app.exitCode(), 0) << (app.exitStatus() == QProcess::CrashExit ? "ended by a signal" : "exited");
}

// Started as a Wayland desktop starts it (the windows go to XWayland, Qt's
// own event loop, a GNOME theme: three variables put in for the toolkit's
// start), the application adds no variable to its environment while a thread
// of its own already runs, which would be reading one: the preloaded guard
// ends it if it does.
TEST(LaunchEnvironmentTest, AWaylandSessionsStartAddsNoVariableBesideAnotherThread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime must come first among the preloaded libraries";
#else
    SmallScreenLaunch launch;
    if (!launch.display.isRunning())
        GTEST_SKIP() << "needs Xvfb";
    ASSERT_NO_FATAL_FAILURE(launch.checkServices());
    QProcessEnvironment env = launch.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_NO_GLIB"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // No compositor answers there: the X display is the one taken.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), launch.home.filePath(QStringLiteral("no-compositor")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELLDESK_ENVIRONMENT_GUARD));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(VELLDESK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray output;
    const bool shown = FakeService::waitUntil(
        [&] {
            output += app.readAll();
            return app.state() != QProcess::Running || !viewableMainWindow(app.processId(), env).isEmpty();
        },
        30000);
    output += app.readAll();
    EXPECT_EQ(output.indexOf("environment guard"), -1) << output.constData();
    ASSERT_TRUE(shown && app.state() == QProcess::Running) << "the main window never showed:\n" << output.constData();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(finished(app, 15000));
    EXPECT_EQ(app.exitCode(), 0);
#endif
}

// A tray host that starts after the application: the watcher sees it come,
// on the bus and only once.
TEST(TrayHostWatcherTest, SeesAStatusNotifierHostThatStartsLater)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    TrayHostWatcher hosts(bus.connection());
    EXPECT_FALSE(hosts.isHostPresent());
    QSignalSpy appeared(&hosts, &TrayHostWatcher::hostAppeared);
    hosts.watch();
    EXPECT_FALSE(appeared.wait(300));
    FakeStatusNotifierWatcher watcher(bus.connection());
    ASSERT_TRUE(watcher.isRegistered());
    ASSERT_TRUE(appeared.wait(5000));
    EXPECT_TRUE(hosts.isHostPresent());
    EXPECT_FALSE(appeared.wait(1500)) << "one appearance is told once";
}

// The real executable on a private bus and Xvfb with no tray host, past
// its first frame (where the tray is looked for); ended by SIGTERM.
class AppBeforeTheTray : public ::testing::Test {
protected:
    QTemporaryDir home;
    PrivateSessionBus bus;
    QProcessEnvironment env;
    std::optional<DevService> service;
    QProcess app;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path()));
        if (!env.contains(QStringLiteral("DISPLAY")))
            GTEST_SKIP() << "the window and the tray need Xvfb";
        service.emplace();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("VELL_API_BASE_URL"), service->baseUrl().toString());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VELLDESK_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        // The waits are guards against a fault, not the time a start takes:
        // a machine running the whole suite beside a build starts the
        // executable in tens of seconds.
        ASSERT_TRUE(FakeService::waitUntil([&] { return mainWindowMapped(app.processId(), env); }, 60000));
        QTest::qWait(1500);
    }

    void TearDown() override
    {
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(finished(app, 15000));
        EXPECT_EQ(app.exitCode(), 0);
    }
};

// Its icon registers with the StatusNotifierWatcher that appears later.
TEST_F(AppBeforeTheTray, TheIconReachesAStatusNotifierHostThatStartsLater)
{
    FakeStatusNotifierWatcher watcher(bus.connection());
    ASSERT_TRUE(watcher.isRegistered());
    EXPECT_TRUE(FakeService::waitUntil([&] { return !watcher.items().isEmpty(); }, 10000))
        << "the tray item did not register with the late host";
    if (!watcher.items().isEmpty()) {
        const QString owner = watcher.items().first().section(QLatin1Char('/'), 0, 0);
        EXPECT_EQ(qint64(bus.connection().interface()->servicePid(owner).value()), app.processId());
    }
}

// Its icon asks an XEmbed tray (stalonetray, a panel's tray applet) that
// starts later to dock it.
TEST_F(AppBeforeTheTray, TheIconDocksInAnXembedTrayThatStartsLater)
{
    FakeXembedTray tray(env.value(QStringLiteral("DISPLAY")).toUtf8());
    if (!tray.isRunning())
        GTEST_SKIP() << "another tray holds the display's tray selection";
    const std::optional<unsigned long> icon = tray.waitForDockRequest(60000);
    ASSERT_TRUE(icon) << "no dock request reached the late tray";
    const QString owner = run(
        QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(*icon), QStringLiteral("_NET_WM_PID") }, env);
    EXPECT_TRUE(owner.trimmed().endsWith(QStringLiteral("= %1").arg(app.processId()))) << owner.toStdString();
}

} // namespace

#include "SmokeTests.moc"
