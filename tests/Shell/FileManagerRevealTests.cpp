/*
 * Checks how a path is shown to the user: a ShowItems call to the file manager on the session bus,
 * or else its folder passed to an opener. A fake file manager takes the well-known name on a bus
 * connection of its own, so calls travel over the real bus. One test takes it through three states
 * in order: answering, answering with an error, and gone from the bus. The fake's record of calls
 * and the opener's list of folders show which road was taken.
 */
#include "Platform/FileManagerReveal.h"
#include "support/FakeService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>
#include <mutex>

using namespace vell;

namespace {

// A file manager on the session bus, as a desktop runs one: it records the
// items it is asked to show and replies, or answers with an error when told.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // A named connection is separate from sessionBus(), which the code under test uses, so caller
    // and file manager are two clients of the bus.
    static constexpr const char* kConnection = "fake-file-manager";

    FakeFileManager()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnection)))
    {
    }
    ~FakeFileManager() override
    {
        // Unregistering goes first, while the connection is still usable. Giving up the name again
        // after stop() does no harm.
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    }

    bool start()
    {
        // The object is in place before the name is taken, so whoever sees the name finds
        // something to call. Taking the name fails when a real file manager already owns it.
        return m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this)
            && m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // Only the name goes; the object and the recorded calls stay, so the test can still count them
    // afterwards.
    void stop() { m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")); }

    void setFailing(bool failing)
    {
        // The mutex guards the flag and the list in case handleMessage runs on another thread than
        // the test's.
        std::lock_guard lock(m_mutex);
        m_failing = failing;
    }
    QList<QVariantList> calls()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can read it while further calls come
        // in.
        return m_calls;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "</method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves any other call to Qt D-Bus as not handled here.
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1")
            || message.member() != QLatin1String("ShowItems"))
            return false;
        bool failing = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the outcome is chosen, so a call answered with an error counts as
            // well.
            m_calls << message.arguments();
            failing = m_failing;
        }
        // Sent after the lock is released, using the flag's value as it was when the call was
        // recorded.
        connection.send(failing ? message.createErrorReply(
                            QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("cannot show"))
                                : message.createReply());
        return true;
    }

private:
    QDBusConnection m_bus;
    std::mutex m_mutex;
    QList<QVariantList> m_calls;
    bool m_failing = false;
};

} // namespace

// Shown by the file manager when it answers; its folder opened instead when
// it replies with an error or when none is on the bus.
TEST(FileManagerReveal, ShowsTheItemOrOpensItsFolder)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (scripts/with-test-services)";
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start()) << "the file manager's name is taken on the bus";

    QList<QUrl> opened;
    bool openerWorks = true;
    // The opener captures by reference, so changing openerWorks later changes what this same
    // object meets.
    const FileManagerReveal reveal(QDBusConnection::sessionBus(), [&](const QUrl& folder) {
        opened << folder;
        return openerWorks;
    });
    auto revealAndWait = [&](const QString& path) {
        // The outcome comes through a callback, so events must run until it is set. After 10 s
        // without one the optional stays empty and equals no outcome.
        std::optional<FileManagerReveal::Outcome> outcome;
        reveal.reveal(path, [&](FileManagerReveal::Outcome result) { outcome = result; });
        EXPECT_TRUE(test::FakeService::waitUntil([&] { return outcome.has_value(); }, 10000));
        return outcome;
    };

    const QString path = QStringLiteral("/opt/Vell Desk/bin/velldesk");
    EXPECT_EQ(revealAndWait(path), FileManagerReveal::Outcome::shown);
    ASSERT_EQ(fileManager.calls().size(), 1);
    const QVariantList arguments = fileManager.calls().first();
    ASSERT_EQ(arguments.size(), 2);
    // The item goes out as a URI and not as a path: the space in "Vell Desk" becomes %20.
    EXPECT_EQ(arguments[0].toStringList(), QStringList { QStringLiteral("file:///opt/Vell%20Desk/bin/velldesk") });
    EXPECT_EQ(arguments[1].toString(), QString());
    EXPECT_TRUE(opened.isEmpty());

    fileManager.setFailing(true);
    EXPECT_EQ(revealAndWait(path), FileManagerReveal::Outcome::folderOpened);
    // The fallback opens the folder holding the item, here /opt/Vell Desk/bin for the file
    // velldesk inside it.
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/opt/Vell Desk/bin")) });

    // No file manager on the bus, and the folder cannot be opened either.
    fileManager.stop();
    // The name is given up on the fake's connection, so this asks the bus itself until it is free.
    // Calling earlier could still reach the fake.
    ASSERT_TRUE(test::FakeService::waitUntil([] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1"));
    }));
    openerWorks = false;
    // Emptied so that the list below holds only the folder of this last attempt, which is recorded
    // even though opening it fails.
    opened.clear();
    EXPECT_EQ(revealAndWait(QStringLiteral("/tmp/somewhere/file.txt")), FileManagerReveal::Outcome::failed);
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/somewhere")) });
    // The shown item and the one answered with an error; the third attempt found no file manager
    // to call.
    EXPECT_EQ(fileManager.calls().size(), 2);
}
