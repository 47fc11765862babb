#include "Shell/ApplicationBusService.h"
#include "Shell/SingleInstance.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"
#include "support/PrivateFolders.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A message of the D-Bus wire protocol (little-endian), made whole before a
// fork so that the child only writes it.
class WireMessage final {
public:
    // A method call; `body` already marshalled for `signature`, from offset 0
    // of a body that starts 8-aligned.
    static QByteArray methodCall(quint32 serial, bool replyExpected, const QByteArray& path,
        const QByteArray& interface, const QByteArray& member, const QByteArray& destination,
        const QByteArray& signature = {}, const QByteArray& body = {})
    {
        WireMessage message;
        message.m_bytes.append('l').append(char(1)).append(char(replyExpected ? 0 : 1)).append(char(1));
        message.u32(quint32(body.size()));
        message.u32(serial);
        message.u32(0); // the length of the header fields, written below
        message.field(1, 'o', path);
        message.field(2, 's', interface);
        message.field(3, 's', member);
        message.field(6, 's', destination);
        if (!signature.isEmpty())
            message.field(8, 'g', signature);
        const quint32 fields = quint32(message.m_bytes.size() - 16);
        std::memcpy(message.m_bytes.data() + 12, &fields, 4);
        message.align(8);
        return message.m_bytes + body;
    }

    // Values marshalled one after another, each at its alignment.
    WireMessage& u32(quint32 value)
    {
        align(4);
        m_bytes.append(reinterpret_cast<const char*>(&value), 4);
        return *this;
    }
    WireMessage& string(const QByteArray& text)
    {
        u32(quint32(text.size()));
        m_bytes.append(text).append('\0');
        return *this;
    }
    WireMessage& align(int boundary)
    {
        while (m_bytes.size() % boundary != 0)
            m_bytes.append('\0');
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    void field(char code, char type, const QByteArray& value)
    {
        align(8);
        m_bytes.append(code).append(char(1)).append(type).append('\0');
        if (type == 'g')
            m_bytes.append(char(value.size())).append(value).append('\0');
        else
            string(value);
    }

    QByteArray m_bytes;
};

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the wire messages are written little-endian");

// Writes all of `bytes` to `fd`; system calls alone.
bool writeAll(int fd, const char* bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// The one instance's service on a private session bus, and what of it
// reaches the instance.
struct ServedInstance {
    explicit ServedInstance(test::PrivateSessionBus::Admits admits = test::PrivateSessionBus::Admits::thisUser)
        : bus(admits)
    {
    }
    // Takes the name on the bus; false when the bus did not start or the name was refused.
    bool serve()
    {
        if (bus.address().isEmpty())
            return false;
        bus.connection(QStringLiteral("application"));
        return service.registerOn(QStringLiteral("application"));
    }

    test::PrivateSessionBus bus;
    QTemporaryDir dir;
    SingleInstance instance { dir.filePath(QStringLiteral("VellDesk")) };
    ApplicationBusService service { instance };
    QSignalSpy urls { &instance, &SingleInstance::urlsReceived };
    QSignalSpy reopen { &instance, &SingleInstance::reopenRequested };
};

} // namespace

// Desktops that start applications over the session bus hand a link over
// with Open: it reaches the instance as a launch's would, sorted the same
// way, and a second process never takes the application's name.
TEST(ApplicationBusServiceTest, OpenAndActivateOverARealSessionBusReachTheInstance)
{
    ServedInstance served;
    ASSERT_TRUE(served.serve()) << "dbus-daemon did not start, or the name was refused";
    QDBusConnection caller = served.bus.connection(QStringLiteral("desktop"));
    ASSERT_TRUE(caller.isConnected());
    QSignalSpy& urls = served.urls;
    QSignalSpy& reopen = served.reopen;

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
    SingleInstance other(served.dir.filePath(QStringLiteral("Other")));
    ApplicationBusService second(other);
    EXPECT_FALSE(second.registerOn(QStringLiteral("desktop")));
}

// Calls of another local user (one with an account: the bus looks its
// groups up) on a bus that admits other users: each of
// Activate, Open and ActivateAction is refused and does nothing, and the
// refusals are logged as the first and then as a count at each tenfold,
// never a line each. Skips where this process cannot switch uid (not root).
TEST(ApplicationBusServiceTest, CallsFromAnotherUserAreRefusedAndLoggedAsACount)
{
    ServedInstance served(test::PrivateSessionBus::Admits::everyUser);
    ASSERT_TRUE(served.serve()) << "dbus-daemon did not start, or the name was refused";
    QSignalSpy& urls = served.urls;
    QSignalSpy& reopen = served.reopen;

    // A thousand calls, none waiting for its answer (the bus limits the
    // answers a connection awaits), after the bus's own greeting.
    const QByteArray path = ApplicationBusService::kObjectPath;
    const QByteArray name = ApplicationBusService::kServiceName;
    const QByteArray interface = "org.freedesktop.Application";
    QByteArray calls = WireMessage::methodCall(
        1, true, "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "org.freedesktop.DBus");
    constexpr int kCalls = 1000;
    for (int i = 0; i < kCalls; ++i) {
        const auto serial = quint32(i + 2);
        if (i % 3 == 0) {
            // An empty a{sv}: its length, then the padding to its entries' 8.
            calls += WireMessage::methodCall(
                serial, false, path, interface, "Activate", name, "a{sv}", WireMessage().u32(0).align(8).bytes());
        } else if (i % 3 == 1) {
            // One link: the array's length, the string; then an empty a{sv}.
            const QByteArray link = "velldesk://auth/verify?token=t";
            calls += WireMessage::methodCall(serial, false, path, interface, "Open", name, "asa{sv}",
                WireMessage().u32(quint32(4 + link.size() + 1)).string(link).u32(0).align(8).bytes());
        } else {
            calls += WireMessage::methodCall(serial, false, path, interface, "ActivateAction", name, "sava{sv}",
                WireMessage().string("quit").u32(0).u32(0).align(8).bytes());
        }
    }
    const auto other = test::otherUserWithAnAccount();
    if (!other)
        GTEST_SKIP() << "no account \"nobody\" to call as";
    const auto [otherUid, otherGid] = *other;
    const QByteArray socket = QFile::encodeName(served.bus.socketPath());
    // EXTERNAL names the uid in hexadecimal digits of its decimal text.
    const QByteArray auth = QByteArray("\0AUTH EXTERNAL ", 15) + QByteArray::number(otherUid).toHex() + "\r\n";
    test::LogCapture logs;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        if (!test::becomeUser(otherUid, otherGid))
            ::_exit(77);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket.constData(), std::size_t(socket.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(1);
        char reply[512];
        std::size_t got = 0;
        if (!writeAll(fd, auth.constData(), std::size_t(auth.size())))
            ::_exit(2);
        // "OK <guid>\r\n", or a refusal.
        while (got < sizeof reply && (got == 0 || reply[got - 1] != '\n')) {
            const ssize_t size = ::read(fd, reply + got, sizeof reply - got);
            if (size <= 0)
                ::_exit(3);
            got += std::size_t(size);
        }
        if (got < 2 || reply[0] != 'O' || reply[1] != 'K')
            ::_exit(4);
        if (!writeAll(fd, "BEGIN\r\n", 7) || !writeAll(fd, calls.constData(), std::size_t(calls.size())))
            ::_exit(5);
        // Connected until the test is done: the service asks who calls.
        while (::read(fd, reply, sizeof reply) > 0) { }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const auto end = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    int status = 0;
    FakeService::waitUntil(
        [&] {
            // Ended before its calls were in: it could not connect, or be the other user.
            return ::waitpid(child, &status, WNOHANG) == child || logs.contains(u"Refused 1000 bus calls");
        },
        60000);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot act as a second uid (needs root to switch to uid " << otherUid << ")";
    QCoreApplication::processEvents();
    QStringList refusals;
    for (const auto& entry : logs.entries())
        if (entry.message.contains(u"from another user"))
            refusals << entry.message;
    ASSERT_TRUE(logs.contains(u"Refused 1000 bus calls"))
        << "not every call was refused (the caller's status " << status << "): " << refusals.join(u'\n').toStdString();
    EXPECT_EQ(urls.count(), 0);
    EXPECT_EQ(reopen.count(), 0);
    EXPECT_EQ(refusals,
        (QStringList { QStringLiteral("[AppLifecycle] Refused a bus call from another user"),
            QStringLiteral("[AppLifecycle] Refused 10 bus calls from another user so far"),
            QStringLiteral("[AppLifecycle] Refused 100 bus calls from another user so far"),
            QStringLiteral("[AppLifecycle] Refused 1000 bus calls from another user so far") }));
    EXPECT_FALSE(logs.contains(u"Ignored an application action")) << "another user's action was taken in";

    // This user's call still reaches the instance.
    QDBusConnection caller = served.bus.connection(QStringLiteral("desktop"));
    EXPECT_EQ(call(caller, QStringLiteral("Activate"), { QVariantMap() }).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(reopen.count() > 0 || reopen.wait(5000));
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
