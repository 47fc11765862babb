#include "Platform/PortalShortcutKeyMonitor.h"

#include "Platform/PlatformLog.h"
#include "Platform/PortalRequest.h"
#include "Platform/PortalServiceWatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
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

PortalShortcutKeyMonitor::PortalShortcutKeyMonitor(QDBusConnection bus, QString trigger, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_trigger(std::move(trigger))
    , m_clock(clock)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcutKeyMonitor::~PortalShortcutKeyMonitor()
{
    cancelRetry();
    closeSession();
}

bool PortalShortcutKeyMonitor::start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_running)
        return true;
    m_running = true;
    if (!m_presence) {
        m_presence = new PortalServiceWatcher(m_bus, this);
        connect(m_presence, &PortalServiceWatcher::sessionsLost, this, [this] {
            // A bind under way meets the new portal (or times out and tries again).
            if (m_bound)
                lose("the portal or its backend restarted");
            else
                m_leftover = true;
        });
        connect(m_presence, &PortalServiceWatcher::appeared, this, [this] {
            // A binding that had failed gets another try.
            if (m_running && !m_bound && !m_binding && m_failureReported) {
                m_failedAttempts = 0;
                bind();
            }
        });
    }
    m_bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
        SLOT(handleActivated(QDBusMessage)));
    m_bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Deactivated"), this,
        SLOT(handleDeactivated(QDBusMessage)));
    m_failedAttempts = 0;
    bind();
    return true;
}

void PortalShortcutKeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_handler = nullptr;
    m_chord.drop();
    m_heldAtLoss = false;
    m_heldKeysUntil.reset();
    m_ignoringHeldKeys = false;
    cancelRetry();
    m_bus.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
        SLOT(handleActivated(QDBusMessage)));
    m_bus.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Deactivated"), this,
        SLOT(handleDeactivated(QDBusMessage)));
    closeSession();
}

void PortalShortcutKeyMonitor::claimSpaceWhileHeld(KeyChord chord)
{
    // The portal takes no keys from others; the chord is what its activation stands for.
    m_chord.setChord(std::move(chord));
}

QCoro::Task<void> PortalShortcutKeyMonitor::bind()
{
    if (m_binding || m_bound || !m_running)
        co_return;
    m_binding = true;
    cancelRetry();
    QPointer<PortalShortcutKeyMonitor> self(this);
    if (std::exchange(m_leftover, false)) {
        co_await PortalServiceWatcher::closeLeftovers(m_bus, kSessionToken);
        if (!self)
            co_return;
    }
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
        // A backend that still holds a session of ours refuses one of the same name.
        m_leftover = true;
        bindFailed();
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
    m_failedAttempts = 0;
    m_failureReported = false;
    m_ignoringHeldKeys = false;
    if (std::exchange(m_heldAtLoss, false))
        m_heldKeysUntil = m_clock.now() + kHeldAcrossRebind;
    else
        m_heldKeysUntil.reset();
    qCInfo(loggers::portal, "Push-to-talk bound through the portal (%s)",
        qUtf8Printable(m_triggerDescription.isEmpty() ? m_trigger : m_triggerDescription));
    Q_EMIT boundChanged(true);
}

void PortalShortcutKeyMonitor::bindFailed()
{
    if (!m_running)
        return;
    if (++m_failedAttempts < kBindAttempts) {
        bindLater(kFirstRetryDelay * (1 << (m_failedAttempts - 1)));
        return;
    }
    if (std::exchange(m_failureReported, true))
        return;
    qCWarning(loggers::portal, "Push-to-talk is not bound: the portal refused it %d times", m_failedAttempts);
    Q_EMIT bindingFailed();
}

void PortalShortcutKeyMonitor::bindLater(Clock::Duration delay)
{
    cancelRetry();
    m_retry = m_clock.scheduleAfter(delay, [this] {
        m_retry = 0;
        bind();
    });
}

void PortalShortcutKeyMonitor::cancelRetry()
{
    if (m_retry != 0) {
        m_clock.cancel(m_retry);
        m_retry = 0;
    }
}

void PortalShortcutKeyMonitor::forgetSession()
{
    if (m_sessionPath.isEmpty())
        return;
    m_bus.disconnect(PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Closed"),
        this, SLOT(handleSessionClosed(QVariantMap)));
    m_sessionPath.clear();
}

void PortalShortcutKeyMonitor::closeSession()
{
    if (!m_sessionPath.isEmpty() && m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Close")));
    forgetSession();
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
    if (!isOurs(signal) || !m_running)
        return;
    qCDebug(loggers::portal, "Push-to-talk shortcut activated");
    // KDE activates the new binding for keys held from before, and may do so
    // again while they stay down: none of that starts anything until the
    // keys have come up, however long they are held.
    if (m_ignoringHeldKeys)
        return;
    const bool heldFromBefore = m_heldKeysUntil && m_clock.now() < *m_heldKeysUntil;
    if (heldFromBefore) {
        qCInfo(loggers::portal, "The push-to-talk keys held across the new binding start nothing until released");
        m_ignoringHeldKeys = true;
        return;
    }
    m_heldKeysUntil.reset();
    send(m_chord.press());
}

void PortalShortcutKeyMonitor::handleDeactivated(const QDBusMessage& signal)
{
    if (!isOurs(signal))
        return;
    qCDebug(loggers::portal, "Push-to-talk shortcut deactivated");
    if (std::exchange(m_ignoringHeldKeys, false)) {
        // The keys held from before are up: the next activation is a press.
        m_heldKeysUntil.reset();
        qCInfo(loggers::portal, "The push-to-talk keys held across the new binding were released");
        return;
    }
    release();
}

bool PortalShortcutKeyMonitor::keysMayBeHeld() const
{
    if (m_chord.isHeld() || m_heldAtLoss || m_ignoringHeldKeys)
        return true;
    return m_heldKeysUntil && m_clock.now() < *m_heldKeysUntil;
}

void PortalShortcutKeyMonitor::handleSessionClosed(const QVariantMap&)
{
    lose("the portal closed the session");
}

void PortalShortcutKeyMonitor::lose(const char* why)
{
    if (m_chord.isHeld() || m_ignoringHeldKeys) {
        // The hold ends as at its release, so the words said are finished
        // and kept; its keys may still be down (keysMayBeHeld()).
        if (m_chord.isHeld())
            qCWarning(loggers::portal, "Push-to-talk hold ended: %s", why);
        release();
        m_heldAtLoss = true;
        m_ignoringHeldKeys = false;
    }
    forgetSession();
    // What a backend still holds of the session is closed before the next one.
    m_leftover = true;
    const bool wasBound = std::exchange(m_bound, false);
    if (wasBound) {
        qCWarning(loggers::portal, "Push-to-talk shortcut lost: %s", why);
        Q_EMIT boundChanged(false);
    }
    // The portal is started again on demand by the call that binds anew.
    if (m_running && !m_binding) {
        m_failedAttempts = 0;
        bindLater(Clock::Duration::zero());
    }
}

void PortalShortcutKeyMonitor::release()
{
    send(m_chord.release(false));
}

void PortalShortcutKeyMonitor::send(const std::vector<KeyEvent>& events)
{
    for (const KeyEvent& event : events) {
        // A copy: the handler may stop this monitor.
        const Handler handler = m_handler;
        if (!handler)
            return;
        handler(event);
    }
}

} // namespace vell
