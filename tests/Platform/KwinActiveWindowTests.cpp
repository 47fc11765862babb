// KWin's active window as its script reports it, against a stand-in for
// KWin's scripting service on a private bus: the script is loaded and run
// and calls back this process's own bus name; only the bus name that owns
// org.kde.KWin is heard.
#include "Platform/KwinActiveWindow.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QFile>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Loads a script as KWin does (it keeps what the file says), and runs it.
class FakeKwinScripting final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("loadScript")) {
            QFile file(message.arguments().value(0).toString());
            if (file.open(QIODevice::ReadOnly))
                script = file.readAll();
            return connection.send(message.createReply(QVariantList { 7 }));
        }
        if (message.member() == QLatin1String("run") && message.path() == QLatin1String("/7")) {
            ++runs;
            return connection.send(message.createReply());
        }
        if (message.member() == QLatin1String("unloadScript"))
            return connection.send(message.createReply(QVariantList { false }));
        return connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    }
    QString introspect(const QString&) const override { return {}; }

    QByteArray script;
    int runs = 0;
};

bool report(QDBusConnection from, const QString& to, const QStringList& window)
{
    QDBusMessage call = QDBusMessage::createMethodCall(to, KwinActiveWindow::kObjectPath,
        QStringLiteral("app.velldesk.KwinActiveWindow"), QStringLiteral("activated"));
    for (const QString& part : window)
        call << part;
    // Both ends run on this thread: the call is answered while it waits.
    QDBusPendingCall pending = from.asyncCall(call, 5000);
    FakeService::waitUntil([&] { return pending.isFinished(); }, 6000);
    return pending.isFinished() && !pending.isError();
}

} // namespace

TEST(KwinActiveWindow, TheScriptReportsBackAndOnlyKwinIsHeard)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connection(QStringLiteral("kwin-client"));
    QDBusConnection kwinBus = bus.connection(QStringLiteral("kwin"));
    QDBusConnection other = bus.connection(QStringLiteral("someone-else"));
    ASSERT_TRUE(client.isConnected() && kwinBus.isConnected() && other.isConnected());

    KwinActiveWindow active(client);
    EXPECT_FALSE(awaitTask(active.start())) << "started without KWin on the bus";

    FakeKwinScripting scripting;
    ASSERT_TRUE(kwinBus.registerVirtualObject(QStringLiteral("/Scripting"), &scripting));
    ASSERT_TRUE(kwinBus.registerVirtualObject(QStringLiteral("/7"), &scripting));
    ASSERT_TRUE(kwinBus.registerService(KwinActiveWindow::kService));
    ASSERT_TRUE(awaitTask(active.start()));
    EXPECT_EQ(scripting.runs, 1);
    EXPECT_TRUE(scripting.script.contains(client.baseService().toUtf8())) << scripting.script.constData();
    EXPECT_TRUE(scripting.script.contains("workspace.clientActivated.connect"));

    const QStringList konsole { QStringLiteral("org.kde.konsole"), QStringLiteral("konsole"),
        QStringLiteral("org.kde.konsole"), QStringLiteral("4242") };
    // Another program cannot say which window is active.
    EXPECT_FALSE(report(other, client.baseService(), konsole));
    EXPECT_FALSE(active.window());

    EXPECT_TRUE(report(kwinBus, client.baseService(), konsole));
    ASSERT_TRUE(active.window());
    EXPECT_EQ(active.window()->className, QStringLiteral("org.kde.konsole"));
    EXPECT_EQ(active.window()->classInstance, QStringLiteral("konsole"));
    EXPECT_EQ(active.window()->processId, std::optional<std::int64_t>(4242));
    EXPECT_EQ(active.window()->windowId, 0u);

    // No active window: nothing named.
    EXPECT_TRUE(report(kwinBus, client.baseService(), { QString(), QString(), QString(), QString() }));
    EXPECT_FALSE(active.window());
}
