#pragma once

#include "Shell/RefusalTally.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace vell {

// One running instance per user session, over a local socket in
// $XDG_RUNTIME_DIR/VellDesk/ (folder 0700). A second launch hands its
// "velldesk:" URLs, or a reopen, to the first and exits. The first accepts
// only peers of its own user, caps each message, and drops any other URL.
// It holds a few connections at a time, each for a short while: an idle one
// makes room for a newer one and is cut at its deadline. The running
// instance holds a lock file beside the socket; a launch that finds the lock
// held never takes the socket over, even when nobody answers on it.
//
// The runtime folder is used only when it is there, this user's, and closed
// to the group and others; the instance folder in it only when it is this
// user's own 0700 folder (not a link). Otherwise the instance lives in the
// private fallback in the user's cache, and a launch asks in both places.
//
// Which folder a launch looks in depends on its environment (a launch from
// ssh or cron has no runtime folder). What decides that one instance runs
// is the profile's lock, in the settings folder every launch of the profile
// shares: a launch that finds it held hands over where it reaches the
// instance and otherwise ends, never running beside it.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // busy: an instance runs but did not take the message; refused: the
    // message is over its cap. A launch ends with an error for both.
    enum class Role { primary, forwarded, failed, busy, refused };
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxConnections = 8;
    static constexpr int kConnectionDeadlineMs = 2000;
    // How long a launch keeps asking an instance that holds the lock but
    // does not answer yet, and how far apart.
    static constexpr int kBusyPatienceMs = 1000;
    static constexpr int kBusyRetryMs = 25;

    // The instance in `folder`; `fallback`, when given, is used where
    // `folder` is refused, and asked too before this launch starts one.
    // `profileLock`, when given, is the lock the running instance of the
    // profile holds (profileLockPath()).
    explicit SingleInstance(QString folder = defaultFolder(), QString fallback = {}, QString profileLock = {});
    ~SingleInstance() override;

    // Where the instance lives: in the runtime folder when it is there and
    // private, else the fallback. Chosen before anything of the toolkit
    // starts, which makes a missing runtime folder of its own.
    static QString defaultFolder();
    // The private fallback in the user's cache.
    static QString fallbackFolder();
    // The profile's lock, beside its settings file.
    static QString profileLockPath();
    QString socketPath() const;
    QString folder() const { return m_folder; }
    // This process holds the single-instance lock: it is the one instance
    // that may answer the dictation key.
    bool holdsLock() const { return m_lockFd >= 0; }

    // Hands `urls` (or a reopen) to a running instance, or becomes the
    // running instance. Blocks for about a second at most while it asks an
    // instance that holds the lock but does not answer yet.
    Role start(const QStringList& urls);
    // Hands a dictation command ("press", "release" or "toggle", which a
    // compositor's key binding runs) to the running instance and never
    // becomes one: false when none answers or the command is unknown.
    bool sendDictationCommand(const QString& command);
    static bool isDictationCommand(const QString& command);
    // Closes the server and removes the socket, so a new instance can take over.
    void stop();
    bool isListening() const;

    // Links (or, with none acceptable, a reopen) handed over another way,
    // the session bus: sorted as a launch's message is.
    void receive(const QStringList& urls);

    // The URLs this instance accepts from a launch, as the launch wrote them
    // (the sign-in link check compares the text, not a parsed URL).
    static QStringList acceptedUrls(const QStringList& texts);
    // Takes the launch's links out of its process title, which any local
    // user reads (`ps`): each "velldesk:" argument of argv is cut to its
    // scheme where it stands, and kept. Plain C, so that the executable can
    // run it before any library's constructor; once per process, later
    // calls change nothing.
    // `envp`: the environment's array (launchlinks::take).
    static void takeLinksFromProcessTitle(int argc, char** argv, char** envp) noexcept;
    // Takes them (unless taken already): the links as they were, in order.
    static QStringList hideLinksFromProcessTitle(int argc, char** argv);
    // `arguments` (what the toolkit kept of argv) with the hidden links back.
    static QStringList withHiddenLinks(QStringList arguments, const QStringList& links);

    // The message a launch sends: one "open <url>" line per URL, else "reopen".
    static QByteArray encodeMessage(const QStringList& urls);

Q_SIGNALS:
    void urlsReceived(const QStringList& urls);
    void reopenRequested();
    // "press", "release" or "toggle", in the order they came.
    void dictationCommandReceived(const QString& command);

private:
    enum class Forwarded { delivered, noAnswer, tooLong };
    bool prepareFolder();
    bool takeLock();
    // False when another process holds the profile's lock.
    bool takeProfileLock();
    void releaseLocks();
    // The folders other than this one where an instance of this user may
    // listen, checked private as they are now.
    QStringList otherFolders() const;
    // The lock of an instance in one of those folders is held.
    bool lockHeldElsewhere() const;
    Forwarded forward(const QByteArray& message);
    Forwarded forwardTo(const QString& folder, const QByteArray& message);
    void onConnection();
    void handleMessage(const QByteArray& message);

    QString m_folder;
    QString m_fallback;
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
    QString m_profileLock;
    int m_profileLockFd = -1;
    // The connections being read, oldest first.
    QList<QLocalSocket*> m_connections;
    RefusalTally m_refusals { "a launch message", "launch messages" };
};

} // namespace vell
