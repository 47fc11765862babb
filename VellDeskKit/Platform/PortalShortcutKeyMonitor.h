#pragma once

#include "Foundation/Async/Clock.h"
#include "Platform/HeldChord.h"
#include "Platform/KeyEventMonitor.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class PortalServiceWatcher;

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
// portal gone) ends as at a release, so the words said are finished and
// kept, while its keys may still be down (keysMayBeHeld(), which the paste
// waits on). A session the portal closed, or lost as it or its backend restarted, is
// created again under the same token (what a backend still holds of the old
// one is closed first), so the user's binding stays; a binding the portal
// keeps refusing is tried again a few times, then reported through
// bindingFailed(), and tried once more whenever a portal or backend appears.
// KDE activates a shortcut bound again for the keys still held from before,
// more than once while they stay down: a hold the loss ended starts nothing
// more until those keys come up, however long they are held.
class PortalShortcutKeyMonitor final : public QObject, public KeyEventMonitor {
    Q_OBJECT
public:
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString kSessionToken = QStringLiteral("velldesk_dictation");
    static inline const QString kShortcutId = QStringLiteral("push-to-talk");
    // What the portal takes: a modifier alone (a bare Right Super) is
    // registered by KDE but never fires, so the default holds Super with F9.
    static inline const QString kDefaultTrigger = QStringLiteral("LOGO+F9");

    // How often a refused binding is tried, the first wait between two tries
    // (it doubles each time).
    static constexpr int kBindAttempts = 4;
    static constexpr Clock::Duration kFirstRetryDelay = std::chrono::seconds(1);
    // How soon after a binding made during a lost hold an activation is
    // taken for the keys still held, not for a new press.
    static constexpr Clock::Duration kHeldAcrossRebind = std::chrono::seconds(2);

    explicit PortalShortcutKeyMonitor(QDBusConnection bus, QString trigger = kDefaultTrigger,
        Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~PortalShortcutKeyMonitor() override;

    // True at once: the shortcut is bound in the background, see isBound().
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void claimSpaceWhileHeld(KeyChord chord) override;

    bool isBound() const { return m_bound; }
    bool isHeld() const { return m_chord.isHeld(); }
    // Whether the shortcut's keys may be down: held now, or held when the
    // binding was lost and not seen released since (until the new binding
    // has shown them up, or none of its activations came for them in
    // kHeldAcrossRebind). A paste then would carry the held modifier.
    bool keysMayBeHeld() const;
    // The key the desktop shows for the binding ("Meta+F9"), once bound.
    QString triggerDescription() const { return m_triggerDescription; }

Q_SIGNALS:
    void boundChanged(bool bound);
    // Every try to bind the shortcut failed: the hotkey is not heard until a
    // portal that takes it appears (then boundChanged(true) follows).
    void bindingFailed();

private Q_SLOTS:
    void handleActivated(const QDBusMessage& signal);
    void handleDeactivated(const QDBusMessage& signal);
    void handleSessionClosed(const QVariantMap& details);

private:
    QCoro::Task<void> bind();
    void bindFailed();
    void bindLater(Clock::Duration delay);
    void cancelRetry();
    bool isOurs(const QDBusMessage& signal) const;
    void release();
    void lose(const char* why);
    void send(const std::vector<KeyEvent>& events);
    void forgetSession();
    void closeSession();

    QDBusConnection m_bus;
    QString m_trigger;
    Clock& m_clock;
    Handler m_handler;
    HeldChord m_chord;
    QString m_sessionPath;
    QString m_triggerDescription;
    PortalServiceWatcher* m_presence = nullptr;
    Clock::TimerId m_retry = 0;
    int m_failedAttempts = 0;
    bool m_running = false;
    bool m_binding = false;
    bool m_bound = false;
    // A portal or backend may still hold a session under our token.
    bool m_leftover = false;
    bool m_failureReported = false;
    // The hold ended with the session: its keys may still be down when the
    // shortcut is bound again.
    bool m_heldAtLoss = false;
    // Activations before this moment are the keys held across a rebind.
    std::optional<Clock::Duration> m_heldKeysUntil;
    // Such an activation is on: its deactivation is the keys coming up.
    bool m_ignoringHeldKeys = false;
};

} // namespace vell
