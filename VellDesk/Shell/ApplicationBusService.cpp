/*
 * Exports the application object on a D-Bus connection and passes calls on to the single instance.
 * registerOn() must succeed before any call can arrive by the application's name; the destructor
 * then undoes both registrations on the same connection. Each exported method first checks that
 * the caller runs as this user, and refusals go to one shared tally.
 */
#include "Shell/ApplicationBusService.h"

#include "Core/ShellLog.h"
#include "Shell/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <unistd.h>

namespace vell {

namespace {

// A name that no open connection bears gives a disconnected one, which callers detect with
// isConnected().
QDBusConnection connectionNamed(const QString& name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace

ApplicationBusService::ApplicationBusService(SingleInstance& instance, QObject* parent)
    : QObject(parent)
    , m_instance(instance)
{
}

ApplicationBusService::~ApplicationBusService()
{
    if (!m_registered)
        return;
    QDBusConnection connection = connectionNamed(m_connectionName);
    if (!connection.isConnected())
        return;
    // The name goes before the object, the reverse of registering, so the name never points at a
    // missing object.
    connection.unregisterService(QString::fromLatin1(kServiceName));
    connection.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool ApplicationBusService::registerOn(const QString& connectionName)
{
    QDBusConnection connection = connectionNamed(connectionName);
    if (!connection.isConnected()) {
        qCInfo(shelllog::lifecycle, "[AppLifecycle] No session bus: links come by the command line only");
        return false;
    }
    if (!connection.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Could not export the application object on the session bus");
        return false;
    }
    // The object first: a call the bus queued while it started this process
    // finds it once the name is ours.
    if (!connection.registerService(QString::fromLatin1(kServiceName))) {
        // Undoes the export, so a failed call leaves nothing registered and the destructor has
        // nothing to do.
        connection.unregisterObject(QString::fromLatin1(kObjectPath));
        qCWarning(shelllog::lifecycle, "[AppLifecycle] The application's name on the session bus is taken");
        return false;
    }
    m_connectionName = connectionName;
    m_registered = true;
    return true;
}

// Asks the bus itself for the user id behind the sender's connection name, not the message. A
// failed lookup counts as a refusal; a direct C++ call has no sender and passes.
bool ApplicationBusService::callerIsThisUser()
{
    if (!calledFromDBus())
        return true;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid())
        return true;
    m_refusals.refused();
    return false;
}

void ApplicationBusService::Activate(const QVariantMap&)
{
    if (callerIsThisUser())
        m_instance.receive({});
}

void ApplicationBusService::Open(const QStringList& uris, const QVariantMap&)
{
    if (!callerIsThisUser())
        return;
    qint64 bytes = 0;
    // Sizes count in UTF-8 bytes plus 6 for each entry: two links of 100 bytes make 212. A total
    // equal to the limit passes; above it the whole call is dropped, not shortened.
    for (const QString& uri : uris)
        bytes += uri.toUtf8().size() + 6;
    if (bytes > SingleInstance::kMaxMessageBytes) {
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Dropped an oversized bus message");
        return;
    }
    m_instance.receive(uris);
}

void ApplicationBusService::ActivateAction(const QString&, const QVariantList&, const QVariantMap&)
{
    // Counted with the other refusals: another user's flood of actions
    // writes no line each either.
    if (!callerIsThisUser())
        return;
    // The desktop entry declares no actions.
    qCInfo(shelllog::lifecycle, "[AppLifecycle] Ignored an application action from the session bus");
}

} // namespace vell

#include "moc_ApplicationBusService.cpp"
