#include "Platform/TrayHostWatcher.h"

#include "Core/ShellLog.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace vell {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A bus that does not answer in this time has no host for us.
constexpr int kBusTimeoutMs = 1000;

} // namespace

// An XEmbed tray that takes the screen's selection announces itself with a
// MANAGER client message to the root window's structure listeners: seen
// among the toolkit's own events, so that nothing polls while no tray runs.
class TrayHostWatcher::ManagerFilter final : public QAbstractNativeEventFilter {
public:
    ManagerFilter(TrayHostWatcher& watcher, unsigned long manager, unsigned long selection)
        : m_watcher(watcher)
        , m_manager(manager)
        , m_selection(selection)
    {
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection) {
            // Looked at after the toolkit has handled the event.
            QMetaObject::invokeMethod(&m_watcher, &TrayHostWatcher::checkXembedTray, Qt::QueuedConnection);
        }
        return false;
    }

private:
    TrayHostWatcher& m_watcher;
    unsigned long m_manager;
    unsigned long m_selection;
};

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

TrayHostWatcher::~TrayHostWatcher()
{
    stopXembedWatch();
}

bool TrayHostWatcher::statusNotifierHostPresent() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    if (!m_bus.interface()->isServiceRegistered(kWatcherService).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool TrayHostWatcher::xembedTrayPresent()
{
    // The selection is read with one round trip on the toolkit's own
    // connection, on the main thread, where the toolkit makes its own
    // requests: a connection of ours would hold its buffers (and a client
    // slot of the server) all the while no tray runs.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    if (!m_selection) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
        m_selection = XInternAtom(display, name.constData(), False);
    }
    return XGetSelectionOwner(display, m_selection) != 0;
}

bool TrayHostWatcher::isHostPresent()
{
    return statusNotifierHostPresent() || xembedTrayPresent();
}

void TrayHostWatcher::watch()
{
    if (m_watching)
        return;
    m_watching = true;
    if (m_bus.isConnected()) {
        m_serviceWatcher
            = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::check);
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
            this, SLOT(onHostRegistered()));
    }
    // A host that registers with a watcher later is seen on the bus, and an
    // XEmbed tray by its announcement; listening starts before the first
    // look, so that a tray starting in between is not missed.
    startXembedWatch();
    check();
}

void TrayHostWatcher::onHostRegistered()
{
    check();
}

void TrayHostWatcher::check()
{
    if (m_watching && isHostPresent())
        hostFound();
}

void TrayHostWatcher::checkXembedTray()
{
    if (m_watching && xembedTrayPresent())
        hostFound();
}

void TrayHostWatcher::startXembedWatch()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || m_managerFilter)
        return;
    if (!m_selection) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
        m_selection = XInternAtom(display, name.constData(), False);
    }
    // The announcement goes to the root window's structure listeners: the
    // toolkit's connection becomes one, keeping the events it selected.
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, root, &attributes) == 0)
        return;
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
    XFlush(display);
    m_managerFilter = std::make_unique<ManagerFilter>(*this, XInternAtom(display, "MANAGER", False), m_selection);
    qGuiApp->installNativeEventFilter(m_managerFilter.get());
}

void TrayHostWatcher::stopXembedWatch()
{
    if (!m_managerFilter)
        return;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(m_managerFilter.get());
    m_managerFilter.reset();
}

void TrayHostWatcher::hostFound()
{
    m_watching = false;
    delete m_serviceWatcher;
    m_serviceWatcher = nullptr;
    m_bus.disconnect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
        this, SLOT(onHostRegistered()));
    stopXembedWatch();
    qCInfo(shelllog::lifecycle, "[AppLifecycle] A tray host appeared");
    Q_EMIT hostAppeared();
}

} // namespace vell

#include "moc_TrayHostWatcher.cpp"
