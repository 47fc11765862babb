#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vell::test {

// A session bus of the test's own, which starts nothing on demand: what the
// program under test asks of a service no test provides (the desktop
// portal, the accessibility bus) fails at once, and nothing the bus started
// outlives the test (the portal's backends detach themselves and would).
// Its connections close and its daemon ends with the object.
class PrivateSessionBus final {
public:
    // Who may connect: this user alone, as a session bus admits, or every
    // local user as well, as a bus left open to others does (its socket in
    // /tmp then, where another user reaches it).
    enum class Admits { thisUser, everyUser };

    explicit PrivateSessionBus(Admits admits = Admits::thisUser)
        : m_dir(admits == Admits::everyUser ? QStringLiteral("/tmp/velldesk-bus-XXXXXX")
                                            : QDir::tempPath() + QStringLiteral("/velldesk-bus-XXXXXX"))
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
            return;
        // The session bus's own policy, without its service folders.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                  "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>%2</policy></busconfig>")
                       .arg(m_dir.filePath(QStringLiteral("socket")),
                           admits == Admits::everyUser ? QStringLiteral("<allow user=\"*\"/>") : QString())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                QStringLiteral("--config-file=") + config });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (admits == Admits::everyUser && !m_address.isEmpty()) {
            const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                | QFile::WriteOther | QFile::ExeOther;
            if (!QFile::setPermissions(m_dir.path(), open & ~QFile::WriteOther)
                || !QFile::setPermissions(socketPath(), open))
                m_address.clear();
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus()
    {
        for (const QString& name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
        }
    }

    // Empty when the daemon did not start.
    const QString& address() const { return m_address; }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("socket")); }
    // The test's connection named `name` to the bus (the same one for the same name).
    QDBusConnection connection(const QString& name = QStringLiteral("test-bus"))
    {
        if (!m_names.contains(name))
            m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace vell::test
