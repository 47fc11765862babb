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

// An X connection of our own, opened on the first look (and on each look
// after one the display refused, as a server at its limit of clients does):
// the selection is read with one round trip and needs nothing of Qt's
// connection.
struct TrayHostWatcher::X11 {
    Display* display = nullptr;
    Atom selection = 0;
    ~X11()
    {
        if (display)
            XCloseDisplay(display);
    }
};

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
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    if (!m_x11) {
        auto x11 = std::make_unique<X11>();
        x11->display = XOpenDisplay(nullptr);
        if (!x11->display) {
            if (!m_refusedLogged)
                qCInfo(shelllog::lifecycle, "[AppLifecycle] The X display refused a connection; looking again");
            m_refusedLogged = true;
            return false;
        }
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(x11->display));
        x11->selection = XInternAtom(x11->display, name.constData(), False);
        m_x11 = std::move(x11);
    }
    return XGetSelectionOwner(m_x11->display, m_x11->selection) != 0;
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
