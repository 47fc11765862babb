/*
 * Plays the D-Bus watcher that status notifier items register with. An adaptor child answers the
 * protocol's calls and passes each registration to the FakeStatusNotifierWatcher that owns it,
 * which collects the items and emits a signal of its own. The service name and object path are
 * claimed on construction and given up on destruction.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>

namespace vell::test {

namespace {

constexpr auto kService = "org.kde.StatusNotifierWatcher";
constexpr auto kPath = "/StatusNotifierWatcher";

// The watcher's D-Bus face; the names are the protocol's.
class WatcherAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit WatcherAdaptor(FakeStatusNotifierWatcher* watcher)
        : QDBusAbstractAdaptor(watcher)
        , m_watcher(watcher)
    {
        setAutoRelaySignals(false);
    }

    QStringList registeredItems() const { return m_watcher->items(); }
    static bool hostRegistered() { return true; }
    static int protocolVersion() { return 0; }

public Q_SLOTS:
    // An item names either its bus name (object "/StatusNotifierItem") or
    // its object path on the caller's connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message)
    {
        // A path such as "/Tray" from the caller ":1.42" becomes ":1.42/Tray". Qt supplies
        // `message` for the incoming call; it is not an argument the caller sends.
        const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
            ? message.service() + serviceOrPath
            : serviceOrPath + QStringLiteral("/StatusNotifierItem");
        // Added before the signal goes out, so a listener that reacts by asking for the registered
        // items can find this one.
        m_watcher->addItem(item);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    FakeStatusNotifierWatcher* m_watcher;
};

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    new WatcherAdaptor(this);
    // The object is in place before the name is taken, so whoever sees the name appear can call it
    // at once. If one step fails, the later ones are skipped and m_registered is false.
    m_registered = m_connection.isConnected() && m_connection.registerObject(QString::fromLatin1(kPath), this)
        && m_connection.registerService(QString::fromLatin1(kService));
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    if (m_registered) {
        m_connection.unregisterService(QString::fromLatin1(kService));
        m_connection.unregisterObject(QString::fromLatin1(kPath));
    }
}

void FakeStatusNotifierWatcher::addItem(const QString& item)
{
    // A repeated registration is listed once but still emits itemRegistered.
    if (!m_items.contains(item))
        m_items.append(item);
    Q_EMIT itemRegistered(item);
}

} // namespace vell::test

#include "FakeStatusNotifierWatcher.moc"
