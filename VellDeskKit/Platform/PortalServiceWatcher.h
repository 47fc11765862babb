#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vell {

// The desktop portal and its backends coming and going on a session bus. A
// portal process that ends, or whose name passes to a new process (a
// restart), takes the sessions of its clients with it and says nothing; a
// backend that ends leaves the portal's sessions without their other half.
// Either way whoever held a session has to create it again.
class PortalServiceWatcher final : public QObject {
    Q_OBJECT
public:
    static inline const QString kBackendPrefix = QStringLiteral("org.freedesktop.impl.portal.desktop.");

    explicit PortalServiceWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalServiceWatcher() override;

    // Closes what a portal or backend may still hold of this process's
    // session under `sessionToken`, and waits for their answers (a short
    // while at most). A backend outlives a portal process that ended, keeps
    // the session it made for it and refuses another under the same name;
    // the portal keeps its half where only the backend ended.
    static QCoro::Task<void> closeLeftovers(QDBusConnection bus, QString sessionToken);

Q_SIGNALS:
    // The portal or one of its backends (`service`) ended or passed to
    // another process: the sessions it held are gone.
    void sessionsLost(const QString& service);
    // A portal or backend came where there was none.
    void appeared(const QString& service);

private:
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace vell
