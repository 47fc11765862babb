#include "Platform/PortalShortcutKeyMonitor.h"

#include "Platform/PlatformLog.h"
#include "Platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace vell {

namespace {

// One entry of the portal's a(sa{sv}) shortcut list.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace vell

Q_DECLARE_METATYPE(vell::PortalShortcut)

namespace vell {

namespace {

constexpr std::chrono::seconds kBindTimeout(30);

} // namespace

PortalShortcutKeyMonitor::PortalShortcutKeyMonitor(QDBusConnection bus, QString trigger, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_trigger(std::move(trigger))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcutKeyMonitor::~PortalShortcutKeyMonitor()
{
    closeSession();
}

bool PortalShortcutKeyMonitor::start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_running)
        return true;
    m_running = true;
    if (!m_portalWatcher) {
        m_portalWatcher = new QDBusServiceWatcher(
            PortalRequest::kService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(
            m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { lose("the portal went away"); });
    }
    m_bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
        SLOT(handleActivated(QDBusMessage)));
    m_bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Deactivated"), this,
        SLOT(handleDeactivated(QDBusMessage)));
    bind();
    return true;
}

void PortalShortcutKeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_handler = nullptr;
    m_held = false;
    m_bus.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
        SLOT(handleActivated(QDBusMessage)));
    m_bus.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Deactivated"), this,
        SLOT(handleDeactivated(QDBusMessage)));
    closeSession();
}

void PortalShortcutKeyMonitor::claimSpaceWhileHeld(KeyChord chord)
{
    // The portal takes no keys from others; the chord is what its activation stands for.
    m_chord = std::move(chord);
}

QCoro::Task<void> PortalShortcutKeyMonitor::bind()
{
    if (m_binding || m_bound)
        co_return;
    m_binding = true;
    QPointer<PortalShortcutKeyMonitor> self(this);
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), tr("Hold to dictate"));
    properties.insert(QStringLiteral("preferred_trigger"), m_trigger);
    const QList<PortalShortcut> shortcuts { PortalShortcut { kShortcutId, properties } };
    QVariantMap options;
    // KDE binds the shortcuts handed to CreateSession (BindShortcuts alone
    // binds nothing there) and names their group after the session token.
    options.insert(QStringLiteral("session_handle_token"), kSessionToken);
    options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts));
    const QVariantList noArguments;
    const PortalRequest::Response response = co_await PortalRequest::call(
        m_bus, kInterface, QStringLiteral("CreateSession"), noArguments, options, kBindTimeout);
    if (!self)
        co_return;
    m_binding = false;
    if (!response.succeeded()) {
        qCWarning(loggers::portal, "The push-to-talk shortcut could not be bound: %s",
            qUtf8Printable(response.error.isEmpty() ? QStringLiteral("refused") : response.error));
        co_return;
    }
    m_sessionPath = response.results.value(QStringLiteral("session_handle")).toString();
    if (m_sessionPath.isEmpty())
        m_sessionPath = PortalRequest::sessionPath(m_bus, kSessionToken);
    const QVariant bound = response.results.value(QStringLiteral("shortcuts"));
    QList<PortalShortcut> given;
    if (bound.canConvert<QDBusArgument>())
        bound.value<QDBusArgument>() >> given;
    for (const PortalShortcut& shortcut : given) {
        if (shortcut.id == kShortcutId)
            m_triggerDescription = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
    m_bus.connect(PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Closed"),
        this, SLOT(handleSessionClosed(QVariantMap)));
    if (!m_running) {
        closeSession();
        co_return;
    }
    m_bound = true;
    qCInfo(loggers::portal, "Push-to-talk bound through the portal (%s)",
        qUtf8Printable(m_triggerDescription.isEmpty() ? m_trigger : m_triggerDescription));
    Q_EMIT boundChanged(true);
}

void PortalShortcutKeyMonitor::closeSession()
{
    if (m_sessionPath.isEmpty())
        return;
    m_bus.disconnect(PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Closed"),
        this, SLOT(handleSessionClosed(QVariantMap)));
    if (m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Close")));
    m_sessionPath.clear();
    const bool wasBound = std::exchange(m_bound, false);
    if (wasBound)
        Q_EMIT boundChanged(false);
}

bool PortalShortcutKeyMonitor::isOurs(const QDBusMessage& signal) const
{
    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 2 || m_sessionPath.isEmpty())
        return false;
    return arguments.at(0).value<QDBusObjectPath>().path() == m_sessionPath
        && arguments.at(1).toString() == kShortcutId;
}

void PortalShortcutKeyMonitor::handleActivated(const QDBusMessage& signal)
{
    if (isOurs(signal))
        press();
}

void PortalShortcutKeyMonitor::handleDeactivated(const QDBusMessage& signal)
{
    if (isOurs(signal))
        release(false);
}

void PortalShortcutKeyMonitor::handleSessionClosed(const QVariantMap&)
{
    m_sessionPath.clear();
    lose("the portal closed the session");
}

void PortalShortcutKeyMonitor::lose(const char* why)
{
    if (m_held) {
        qCWarning(loggers::portal, "Push-to-talk hold ended: %s", why);
        release(true);
    }
    m_sessionPath.clear();
    const bool wasBound = std::exchange(m_bound, false);
    if (wasBound) {
        qCWarning(loggers::portal, "Push-to-talk shortcut lost: %s", why);
        Q_EMIT boundChanged(false);
    }
    // A portal that comes back (started again on demand) binds anew.
    if (m_running && !m_binding)
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<PortalShortcutKeyMonitor>(this)] {
                if (self && self->m_running)
                    self->bind();
            },
            Qt::QueuedConnection);
}

void PortalShortcutKeyMonitor::press()
{
    if (!m_running || m_held || m_chord.empty())
        return;
    m_held = true;
    m_pressedChord = m_chord;
    for (const KeyEvent& event : chordPressEvents(m_pressedChord))
        send(event);
}

void PortalShortcutKeyMonitor::release(bool interrupted)
{
    if (!m_held)
        return;
    m_held = false;
    // Another key during the hold, as the watcher reads an interruption.
    if (interrupted)
        send(KeyEvent { KeyEvent::Kind::keyDown, keycodes::unknown, 0 });
    for (const KeyEvent& event : chordReleaseEvents(m_pressedChord))
        send(event);
}

void PortalShortcutKeyMonitor::send(const KeyEvent& event)
{
    if (m_handler)
        m_handler(event);
}

} // namespace vell
