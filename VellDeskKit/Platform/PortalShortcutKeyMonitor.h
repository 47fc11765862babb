#pragma once

#include "Platform/KeyEventMonitor.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vell {

// The push-to-talk key as a global shortcut of the XDG GlobalShortcuts portal
// (KDE Plasma; GNOME 48 and later), for sessions where no key monitor sees
// native Wayland windows. The shortcut is bound in CreateSession's options
// under a stable session token (KDE keeps the binding, and the user's own
// change of it, under that name). Its Activated is the held chord's keys
// going down and its Deactivated their release, so the watcher reads them as
// it reads a keyboard: a short press is a tap, two are the double tap. The
// portal also deactivates early when another key joins the hold or the
// modifier is let go first; it does not say which, so that ends the hold as
// a release. A hold the portal can no longer end (the session closed, the
// portal gone) ends as one another key interrupted: the words said are kept.
class PortalShortcutKeyMonitor final : public QObject, public KeyEventMonitor {
    Q_OBJECT
public:
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString kSessionToken = QStringLiteral("velldesk_dictation");
    static inline const QString kShortcutId = QStringLiteral("push-to-talk");
    // What the portal takes: a modifier alone (a bare Right Super) is
    // registered by KDE but never fires, so the default holds Super with F9.
    static inline const QString kDefaultTrigger = QStringLiteral("LOGO+F9");

    explicit PortalShortcutKeyMonitor(
        QDBusConnection bus, QString trigger = kDefaultTrigger, QObject* parent = nullptr);
    ~PortalShortcutKeyMonitor() override;

    // True at once: the shortcut is bound in the background, see isBound().
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void claimSpaceWhileHeld(KeyChord chord) override;

    bool isBound() const { return m_bound; }
    bool isHeld() const { return m_held; }
    // The key the desktop shows for the binding ("Meta+F9"), once bound.
    QString triggerDescription() const { return m_triggerDescription; }

Q_SIGNALS:
    void boundChanged(bool bound);

private Q_SLOTS:
    void handleActivated(const QDBusMessage& signal);
    void handleDeactivated(const QDBusMessage& signal);
    void handleSessionClosed(const QVariantMap& details);

private:
    QCoro::Task<void> bind();
    bool isOurs(const QDBusMessage& signal) const;
    void press();
    void release(bool interrupted);
    void lose(const char* why);
    void send(const KeyEvent& event);
    void closeSession();

    QDBusConnection m_bus;
    QString m_trigger;
    Handler m_handler;
    KeyChord m_chord;
    KeyChord m_pressedChord;
    QString m_sessionPath;
    QString m_triggerDescription;
    QDBusServiceWatcher* m_portalWatcher = nullptr;
    bool m_running = false;
    bool m_binding = false;
    bool m_bound = false;
    bool m_held = false;
};

} // namespace vell
