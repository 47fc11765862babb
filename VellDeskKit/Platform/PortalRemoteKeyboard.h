#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <vector>

namespace vell {

class PortalServiceWatcher;

// A keyboard of the XDG RemoteDesktop portal, for pressing the paste
// shortcut in native Wayland windows: one session a run (CreateSession,
// SelectDevices with the keyboard, Start), then key codes through
// NotifyKeyboardKeycode. KDE starts it without asking a host application;
// GNOME asks the user once in a consent dialog, so the session is prepared
// ahead of the first paste, and a refusal holds for the rest of the run
// (portal version 1 has no restore tokens to remember a grant). A session
// the desktop closed, or lost as its portal or backend restarted, is asked
// for again at the next paste; a portal that was not there is tried again
// once one appears. Only key codes are sent: keysyms of letters outside the
// "us" map fail there.
class PortalRemoteKeyboard final : public QObject {
    Q_OBJECT
public:
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
    static inline const QString kSessionToken = QStringLiteral("velldesk_paste");
    // Linux input event codes.
    static constexpr int kLeftControl = 29;
    static constexpr int kLeftShift = 42;
    static constexpr int kV = 47;

    enum class State { idle, starting, ready, refused, unavailable };

    explicit PortalRemoteKeyboard(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalRemoteKeyboard() override;

    State state() const { return m_state; }
    // Starts the session unless it runs, is starting, or was refused in this
    // run; true once it is ready. Where the desktop asks, this waits for the user.
    QCoro::Task<bool> prepare();
    // As prepare(), but waits at most `limit` for the desktop's answer; false
    // while it still asks, and the question stays open for a later call.
    QCoro::Task<bool> prepareWithin(std::chrono::milliseconds limit);
    // Presses `keys` in order and releases them in reverse; false when the
    // session is not ready or a key could not be sent.
    QCoro::Task<bool> pressChord(std::vector<int> keys);

Q_SIGNALS:
    void stateChanged(vell::PortalRemoteKeyboard::State state);

private Q_SLOTS:
    void handleSessionClosed(const QVariantMap& details);

private:
    QCoro::Task<bool> start();
    QCoro::Task<bool> notifyKey(int key, bool pressed);
    void setState(State state);
    void forgetSession();
    void closeSession();

    QDBusConnection m_bus;
    PortalServiceWatcher* m_presence = nullptr;
    QString m_sessionPath;
    State m_state = State::idle;
    // A portal or backend may still hold a session under our token.
    bool m_leftover = false;
};

} // namespace vell
