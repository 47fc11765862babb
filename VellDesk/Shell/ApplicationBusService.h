#pragma once

#include "Shell/RefusalTally.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace vell {

class SingleInstance;

// The freedesktop application interface on the session bus, under the
// application's id: desktops that start applications over the bus (their
// desktop entry says DBusActivatable) hand links to the running instance
// with Open, so a sign-in link's token never stands in a command line that
// any local user can read. Open and Activate come to the single instance as
// its own launches do: only this user's, the message capped, any URL but a
// velldesk: link dropped. Registered by the instance that holds the lock.
class ApplicationBusService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr auto kServiceName = "app.velldesk.VellDesk";
    static constexpr auto kObjectPath = "/app/velldesk/VellDesk";

    explicit ApplicationBusService(SingleInstance& instance, QObject* parent = nullptr);
    ~ApplicationBusService() override;

    // Exports the object and takes the name on `connection` (the session
    // bus by default); false, with a log line, when either is refused.
    bool registerOn(const QString& connectionName = QString());

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(
        const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    bool callerIsThisUser();

    SingleInstance& m_instance;
    QString m_connectionName;
    bool m_registered = false;
    RefusalTally m_refusals { "a bus call", "bus calls" };
};

} // namespace vell
