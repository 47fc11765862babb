#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>

class QDBusServiceWatcher;

namespace vell {

// Whether a tray host runs, and when one appears: a StatusNotifierItem host
// (a StatusNotifierWatcher on the session bus with a host registered with
// it) or an XEmbed system tray (the owner of the X screen's
// _NET_SYSTEM_TRAY_S<n> selection). Qt picks its StatusNotifierItem road
// once per process, when it first looks for a tray: a tray icon made before
// any host runs would never reach a panel that starts later, so the icon
// waits for this to see a host first.
class TrayHostWatcher final : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatcher(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    bool isHostPresent();
    // Follows the bus and the X screen until a host is there, then emits
    // hostAppeared() once (at once when one already runs).
    void watch();

Q_SIGNALS:
    void hostAppeared();

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered signal.
    void onHostRegistered();

private:
    bool statusNotifierHostPresent() const;
    bool xembedTrayPresent();
    void check();
    // A look at the XEmbed tray only, when one announced itself; a host on
    // the bus is followed by its signals.
    void checkXembedTray();
    void startXembedWatch();
    void stopXembedWatch();
    void hostFound();

    class ManagerFilter;

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    std::unique_ptr<ManagerFilter> m_managerFilter;
    // The X screen's tray selection, once looked up.
    unsigned long m_selection = 0;
    bool m_watching = false;
};

} // namespace vell
