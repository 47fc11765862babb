#include "Platform/TrayHostWatcher.h"

#include "Core/ShellLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <X11/Xlib.h>

namespace vell {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A tray that starts later is looked for this often.
constexpr int kTrayPollMs = 1000;
// A bus that does not answer in this time has no host for us.
constexpr int kBusTimeoutMs = 1000;

} // namespace

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

TrayHostWatcher::~TrayHostWatcher() = default;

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
    // An XEmbed tray announces itself to no one but the clients it finds;
    // a host that registers with a watcher later is seen on the bus too.
    m_poll = new QTimer(this);
    m_poll->setInterval(kTrayPollMs);
    connect(m_poll, &QTimer::timeout, this, &TrayHostWatcher::pollXembedTray);
    m_poll->start();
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

void TrayHostWatcher::pollXembedTray()
{
    if (m_watching && xembedTrayPresent())
        hostFound();
}

void TrayHostWatcher::hostFound()
{
    m_watching = false;
    delete m_serviceWatcher;
    m_serviceWatcher = nullptr;
    m_bus.disconnect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
        this, SLOT(onHostRegistered()));
    delete m_poll;
    m_poll = nullptr;
    qCInfo(shelllog::lifecycle, "[AppLifecycle] A tray host appeared");
    Q_EMIT hostAppeared();
}

} // namespace vell

#include "moc_TrayHostWatcher.cpp"
