#include "Shell/ApplicationBusService.h"
#include "Shell/SingleInstance.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/PrivateFolders.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using vell::test::FakeService;

namespace {

QDBusMessage call(QDBusConnection& caller, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ApplicationBusService::kServiceName),
        QString::fromLatin1(ApplicationBusService::kObjectPath), QStringLiteral("org.freedesktop.Application"), method);
    message.setArguments(arguments);
    // The service answers on this thread: its events run while the call waits.
    return caller.call(message, QDBus::BlockWithGui, 10000);
}

} // namespace

// Desktops that start applications over the session bus hand a link over
// with Open: it reaches the instance as a launch's would, sorted the same
// way, and a second process never takes the application's name.
TEST(ApplicationBusServiceTest, OpenAndActivateOverARealSessionBusReachTheInstance)
{
    test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    bus.connection(QStringLiteral("application"));
    QDBusConnection caller = bus.connection(QStringLiteral("desktop"));
    ASSERT_TRUE(caller.isConnected());

    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(QStringLiteral("VellDesk")));
    ApplicationBusService service(instance);
    ASSERT_TRUE(service.registerOn(QStringLiteral("application")));
    QSignalSpy urls(&instance, &SingleInstance::urlsReceived);
    QSignalSpy reopen(&instance, &SingleInstance::reopenRequested);

    const QString link = QStringLiteral("velldesk://auth/verify?token=secret-token");
    QDBusMessage reply = call(caller, QStringLiteral("Open"),
        { QStringList { link, QStringLiteral("https://evil.example") }, QVariantMap() });
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(urls.count() > 0 || urls.wait(5000));
    EXPECT_EQ(urls.takeFirst().at(0).toStringList(), QStringList { link });
    EXPECT_EQ(reopen.count(), 0);

    // Nothing acceptable is a reopen, as Activate is.
    call(caller, QStringLiteral("Open"), { QStringList { QStringLiteral("file:///etc/passwd") }, QVariantMap() });
    call(caller, QStringLiteral("Activate"), { QVariantMap() });
    ASSERT_TRUE(FakeService::waitUntil([&] { return reopen.count() >= 2; }, 5000));
    EXPECT_EQ(urls.count(), 0);

    // Over the hand-over cap: dropped, as on the socket.
    {
        test::LogCapture logs;
        const QString huge = QStringLiteral("velldesk://auth/verify?token=") + QString(70 * 1024, QLatin1Char('a'));
        reply = call(caller, QStringLiteral("Open"), { QStringList { huge }, QVariantMap() });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(logs.contains(u"oversized bus message"));
        EXPECT_FALSE(logs.contains(u"secret-token"));
    }
    EXPECT_EQ(urls.count(), 0);

    // The name is the one instance's: another process's service is refused.
    SingleInstance other(dir.filePath(QStringLiteral("Other")));
    ApplicationBusService second(other);
    EXPECT_FALSE(second.registerOn(QStringLiteral("desktop")));
}

// The command-line road: a launch handing its link to the running instance
// shows the link in its process title (what `ps` shows any local user) cut
// to its scheme, from before it speaks to the instance until it ends.
TEST(ApplicationBusServiceTest, ALaunchKeepsItsLinksTokenOutOfItsProcessTitle)
{
    QTemporaryDir home;
    const QProcessEnvironment env = test::withPrivateFolders(QProcessEnvironment::systemEnvironment(), home.path());
    const QString folder = home.filePath(QStringLiteral("XDG_RUNTIME_DIR/VellDesk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The running instance, as a launch sees it: a socket that answers.
    QLocalServer running;
    ASSERT_TRUE(running.listen(folder + QStringLiteral("/instance.sock")));

    QProcess launch;
    QProcessEnvironment launchEnv = env;
    launchEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launch.setProcessEnvironment(launchEnv);
    launch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString link = QStringLiteral("velldesk://auth/verify?token=secret-token");
    launch.start(QStringLiteral(VELLDESK_EXECUTABLE), { link });
    ASSERT_TRUE(launch.waitForStarted(10000));
    ASSERT_TRUE(running.waitForNewConnection(15000)) << "the launch did not reach the instance";
    QLocalSocket* handedOver = running.nextPendingConnection();
    ASSERT_TRUE(handedOver);
    // While the launch waits for the instance to take its message.
    QFile title(QStringLiteral("/proc/%1/cmdline").arg(launch.processId()));
    ASSERT_TRUE(title.open(QIODevice::ReadOnly));
    const QByteArray cmdline = title.readAll();
    const std::string shown = QByteArray(cmdline).replace('\0', ' ').toStdString();
    EXPECT_FALSE(cmdline.contains("secret-token")) << shown;
    EXPECT_TRUE(cmdline.contains("velldesk:")) << shown;
    // The link itself still reaches the instance whole.
    QByteArray message;
    while (!message.contains('\n') && handedOver->waitForReadyRead(10000))
        message += handedOver->readAll();
    EXPECT_EQ(message, "open " + link.toUtf8() + '\n');
    handedOver->disconnectFromServer();
    ASSERT_TRUE(launch.waitForFinished(15000));
    EXPECT_EQ(launch.exitCode(), 0);
}

// The velldesk command takes the token out of its title before it runs the
// application: by the time the application's libraries start (the toolkit
// among them), it is in no title of the launch. A library preloaded into
// both reads the title from its own constructor.
TEST(ApplicationBusServiceTest, ALaunchsTokenIsOutOfItsTitleBeforeTheToolkitStarts)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime must come first among the preloaded libraries";
#else
    QProcess launch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELLDESK_TITLE_PROBE));
    env.insert(QStringLiteral("VELLDESK_TITLE_PROBE_WORD"), QStringLiteral("secret-token"));
    launch.setProcessEnvironment(env);
    // --version ends the launch before it looks for an instance.
    launch.start(QStringLiteral(VELLDESK_EXECUTABLE),
        { QStringLiteral("--version"), QStringLiteral("velldesk://auth/verify?token=secret-token") });
    ASSERT_TRUE(launch.waitForFinished(30000));
    const QByteArray said = launch.readAllStandardError();
    EXPECT_TRUE(said.contains("title probe, the application: the word is not in the process title"))
        << said.constData();
    EXPECT_FALSE(said.contains("the application: the word is in the process title")) << said.constData();
    EXPECT_EQ(launch.exitCode(), 0);
#endif
}
