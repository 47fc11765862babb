/*
 * Holds one RemoteDesktop portal session and sends key codes through it. prepare() takes the state
 * from idle to starting, and start() then makes the CreateSession, SelectDevices and Start calls
 * in that order and leaves it ready, refused or unavailable; pressChord() sends nothing unless it
 * is ready. A lost or closed session brings ready back to idle, and a portal service that appears
 * does the same for unavailable, while refused stays. Other callers follow a start through
 * stateChanged. The object may be destroyed during a wait, so start() checks a QPointer after each
 * of its waits before it touches a member.
 */
#include "Platform/PortalRemoteKeyboard.h"

#include "Platform/PlatformLog.h"
#include "Platform/PortalRequest.h"
#include "Platform/PortalServiceWatcher.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace vell {

namespace {

// Bounds CreateSession, SelectDevices and each key event; Start has the longer limit below.
constexpr std::chrono::seconds kCallTimeout(10);
// The consent dialog waits for the user.
constexpr std::chrono::minutes kStartTimeout(3);
// The keyboard's bit, both in the `types` asked of SelectDevices and in the `devices` that Start
// reports. It is a uint because the portal's options carry these masks as D-Bus type u.
constexpr uint kKeyboardDevice = 1;

} // namespace

PortalRemoteKeyboard::PortalRemoteKeyboard(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_presence(new PortalServiceWatcher(m_bus, this))
{
    connect(m_presence, &PortalServiceWatcher::sessionsLost, this, [this] {
        // Set in whatever state the loss finds us, so that the next start() clears up first. A
        // start under way is left alone: its own calls tell how it ends.
        m_leftover = true;
        if (m_state != State::ready)
            return;
        qCWarning(loggers::portal, "The remote keyboard went with the portal; asked for again at the next paste");
        forgetSession();
        setState(State::idle);
    });
    connect(m_presence, &PortalServiceWatcher::appeared, this, [this] {
        // A refusal is the user's answer, not the portal's absence, so a new service does not undo
        // it.
        if (m_state == State::unavailable)
            setState(State::idle);
    });
}

PortalRemoteKeyboard::~PortalRemoteKeyboard()
{
    closeSession();
}

void PortalRemoteKeyboard::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal goes out: the waits in prepare() and prepareWithin() read m_state
    // again when stateChanged wakes them.
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<bool> PortalRemoteKeyboard::prepare()
{
    QPointer<PortalRemoteKeyboard> self(this);
    if (m_state == State::starting) {
        // Another caller started it: wait for its outcome.
        while (self && self->m_state == State::starting)
            co_await qCoro(this, &PortalRemoteKeyboard::stateChanged);
        co_return self && self->m_state == State::ready;
    }
    // Ready answers true at once; refused and unavailable answer false without a call to the
    // portal.
    if (m_state != State::idle)
        co_return m_state == State::ready;
    // Set before the first wait, so that a second caller joins this start in the branch above and
    // does not create a session of the same name.
    setState(State::starting);
    const bool started = co_await start();
    if (!self)
        co_return false;
    co_return started;
}

QCoro::Task<bool> PortalRemoteKeyboard::prepareWithin(std::chrono::milliseconds limit)
{
    QPointer<PortalRemoteKeyboard> self(this);
    if (m_state == State::idle) {
        // A task of its own, left to run: the question outlives this wait.
        [[maybe_unused]] auto asking = prepare();
    }
    // Fixed once, so that waking up does not extend the wait: with a limit of 5000 ms, a wake
    // after 2000 ms leaves 3000 ms. prepare() has already left idle by now, as it runs up to its
    // first wait when called.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (self && self->m_state == State::starting) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A spent limit ends the loop here and is not passed on, as QCoro takes a timeout of -1
        // for no limit.
        if (left <= std::chrono::milliseconds::zero())
            break;
        co_await qCoro(this, &PortalRemoteKeyboard::stateChanged, left);
    }
    co_return self && self->m_state == State::ready;
}

QCoro::Task<bool> PortalRemoteKeyboard::start()
{
    QPointer<PortalRemoteKeyboard> self(this);
    // Cleared before the wait: a loss reported meanwhile sets it again and is kept for the next
    // start.
    if (std::exchange(m_leftover, false)) {
        co_await PortalServiceWatcher::closeLeftovers(m_bus, kSessionToken);
        if (!self)
            co_return false;
    }
    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), kSessionToken);
    const QVariantList noArguments;
    const auto created = co_await PortalRequest::call(
        m_bus, kInterface, QStringLiteral("CreateSession"), noArguments, sessionOptions, kCallTimeout);
    if (!self)
        co_return false;
    if (!created.succeeded()) {
        // A backend that still holds a session of ours refuses one of the same name.
        m_leftover = true;
        setState(State::unavailable);
        co_return false;
    }
    m_sessionPath = created.results.value(QStringLiteral("session_handle")).toString();
    // Without a handle in the answer, the path follows from our bus name and the token;
    // SelectDevices, Start, the key events and Close all need it.
    if (m_sessionPath.isEmpty())
        m_sessionPath = PortalRequest::sessionPath(m_bus, kSessionToken);
    // Connected from here on, though handleSessionClosed() acts on it only once the state is
    // ready.
    m_bus.connect(PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Closed"),
        this, SLOT(handleSessionClosed(QVariantMap)));
    const QDBusObjectPath session(m_sessionPath);

    QVariantMap devices;
    devices.insert(QStringLiteral("types"), kKeyboardDevice);
    const QVariantList selectArguments { QVariant::fromValue(session) };
    const auto selected = co_await PortalRequest::call(
        m_bus, kInterface, QStringLiteral("SelectDevices"), selectArguments, devices, kCallTimeout);
    if (!self)
        co_return false;
    if (!selected.succeeded()) {
        // The session exists already although it has no device, so it is closed and not just
        // forgotten.
        closeSession();
        setState(State::unavailable);
        co_return false;
    }

    qCInfo(loggers::portal, "Asking the desktop for a remote keyboard to paste with");
    // No parent window: ours are X windows the portal cannot name.
    const QVariantList startArguments { QVariant::fromValue(session), QString() };
    const QVariantMap startOptions;
    const auto started = co_await PortalRequest::call(
        m_bus, kInterface, QStringLiteral("Start"), startArguments, startOptions, kStartTimeout);
    if (!self)
        co_return false;
    // A missing entry reads as 0, which counts as no device granted.
    const uint granted = started.results.value(QStringLiteral("devices")).toUInt();
    // Success alone is not enough, as Start may grant other devices only: code 0 with devices 2
    // gives 2 & 1 = 0, so the session is closed and the state becomes refused.
    if (!started.succeeded() || !(granted & kKeyboardDevice)) {
        closeSession();
        // The user said no (or let the dialog run out): not asked again in this run.
        setState(started.code == 1 || started.succeeded() ? State::refused : State::unavailable);
        const QString why = started.code == 1 ? QStringLiteral("the user declined") : started.error;
        qCWarning(loggers::portal, "No remote keyboard: %s", qUtf8Printable(why));
        co_return false;
    }
    qCInfo(loggers::portal, "Remote keyboard ready");
    setState(State::ready);
    co_return true;
}

QCoro::Task<bool> PortalRemoteKeyboard::notifyKey(int key, bool pressed)
{
    // This method answers with a plain reply and has no Request object, so it does not go through
    // PortalRequest::call().
    QDBusMessage message = QDBusMessage::createMethodCall(
        PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("NotifyKeyboardKeycode"));
    // The types make up the signature the portal expects (oa{sv}iu): session, empty options, the
    // key as int, the state as uint. Left Control goes down as 29, 1 and comes up as 29, 0.
    message << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariantMap() << key << uint(pressed ? 1 : 0);
    QPointer<PortalRemoteKeyboard> self(this);
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(message, int(std::chrono::milliseconds(kCallTimeout).count())), this);
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const bool sent = !watcher->isError();
    if (!sent)
        qCWarning(loggers::portal, "A key could not be sent: %s", qUtf8Printable(watcher->error().message()));
    watcher->deleteLater();
    co_return sent;
}

QCoro::Task<bool> PortalRemoteKeyboard::pressChord(std::vector<int> keys)
{
    QPointer<PortalRemoteKeyboard> self(this);
    if (m_state != State::ready)
        co_return false;
    bool sent = true;
    // Holds just the keys whose press was confirmed. If 42 fails in the chord 29, 42, 47, then 47
    // is never pressed, 29 alone is released and the result is false.
    std::vector<int> down;
    for (const int key : keys) {
        if (!(co_await notifyKey(key, true)) || !self) {
            sent = false;
            break;
        }
        down.push_back(key);
    }
    // What went down comes up again, whatever failed.
    for (auto key = down.rbegin(); key != down.rend() && self; ++key)
        sent = (co_await notifyKey(*key, false)) && sent;
    co_return sent&& self;
}

void PortalRemoteKeyboard::handleSessionClosed(const QVariantMap&)
{
    // While it starts, Start's answer says how it ended; after a refusal the
    // signal may still be on its way, and the refusal holds.
    if (m_state != State::ready)
        return;
    qCWarning(loggers::portal, "The desktop closed the remote keyboard session");
    forgetSession();
    m_leftover = true;
    // Asked again on the next paste.
    setState(State::idle);
}

void PortalRemoteKeyboard::forgetSession()
{
    if (m_sessionPath.isEmpty())
        return;
    // Has to come before the path is cleared, since the path is part of what identifies the
    // connection.
    m_bus.disconnect(PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Closed"),
        this, SLOT(handleSessionClosed(QVariantMap)));
    m_sessionPath.clear();
}

void PortalRemoteKeyboard::closeSession()
{
    // Close is sent without waiting for its reply, so the destructor can use this too. With no
    // session or no bus nothing is sent, and the path is forgotten all the same.
    if (!m_sessionPath.isEmpty() && m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            PortalRequest::kService, m_sessionPath, PortalRequest::kSessionInterface, QStringLiteral("Close")));
    forgetSession();
}

} // namespace vell
