#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <chrono>

namespace vell {

// One call of an XDG desktop portal method that answers through a Request
// object: the method returns the request's path at once and the answer comes
// later as that request's Response signal (after a dialog, where the portal
// shows one). The Response is listened for before the call goes out, at the
// path the portal derives from our bus name and the handle token.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

    struct Response {
        // 0 granted, 1 cancelled by the user, 2 ended otherwise (also: no answer in time, no portal).
        uint code = 2;
        QVariantMap results;
        // Why there was no answer: a D-Bus error or the wait running out.
        QString error;
        bool succeeded() const { return code == 0; }
    };

    // Calls `method` of `interface` with `arguments` followed by `options`,
    // to which a fresh handle token is added, and waits for the Response up
    // to `timeout` (a consent dialog waits for the user).
    static QCoro::Task<Response> call(QDBusConnection bus, QString interface, QString method, QVariantList arguments,
        QVariantMap options, std::chrono::milliseconds timeout);

    // The object path of the session a session_handle_token names.
    static QString sessionPath(const QDBusConnection& bus, const QString& sessionToken);
    // Whether the portal on `bus` offers `interface`, and at which version (0: not offered).
    static uint interfaceVersion(const QDBusConnection& bus, const QString& interface, int timeoutMs);

private Q_SLOTS:
    void handleResponse(uint code, const QVariantMap& results);

Q_SIGNALS:
    void answered();

private:
    PortalRequest() = default;
    static QString senderPart(const QDBusConnection& bus);

    bool m_answered = false;
    Response m_response;
};

} // namespace vell
