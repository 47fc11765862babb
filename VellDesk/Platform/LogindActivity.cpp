/*
 * Holds a logind inhibitor lock for as long as the caller keeps the token from begin(). The token
 * is returned at once around an empty InhibitLock, and the reply puts the descriptor into it
 * later, on the event loop. The token owns that InhibitLock while the reply handler only watches
 * it, so the token alone decides how long the lock lasts.
 */
#include "Platform/LogindActivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <memory>

namespace vell {

namespace {

const QLoggingCategory& activityLog()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.activity");
    return category;
}

// The lock's descriptor once logind has answered; dropping it releases the lock.
struct InhibitLock {
    QDBusUnixFileDescriptor descriptor;
};

class LogindToken final : public ProcessActivity::Token {
public:
    explicit LogindToken(std::shared_ptr<InhibitLock> lock)
        : m_lock(std::move(lock))
    {
    }

private:
    // Never read: letting go of it with the token is what ends the inhibition.
    std::shared_ptr<InhibitLock> m_lock;
};

} // namespace

std::unique_ptr<ProcessActivity::Token> LogindActivity::begin(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::make_unique<Token>();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("VellDesk") << reason << QStringLiteral("block");
    auto lock = std::make_shared<InhibitLock>();
    // It has no parent and frees itself in the handler, which also runs, with an error, when 5000
    // ms pass unanswered.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    std::weak_ptr<InhibitLock> weak = lock;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // The typed reply also turns an answer of another signature into an error.
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            qCInfo(activityLog(), "No inhibitor lock: %s", qUtf8Printable(reply.error().name()));
            return;
        }
        // A token already gone lets the descriptor close here.
        if (auto held = weak.lock())
            held->descriptor = reply.value();
    });
    return std::make_unique<LogindToken>(std::move(lock));
}

} // namespace vell
