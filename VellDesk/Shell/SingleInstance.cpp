#include "Shell/SingleInstance.h"

#include "Core/ShellLog.h"
#include "Foundation/PrivateFiles.h"
#include "Shell/LaunchLinks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vell {

namespace {
// A socket listening at `path`, which only its owner may use: bound where it
// stays, in the folder only this user can enter, then given the owner's
// permissions alone. -1 with errno set when it cannot be made.
int ownerOnlyListeningSocket(const QByteArray& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (::chmod(path.constData(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        errno = error;
        return -1;
    }
    return fd;
}

// A folder this user alone can enter and change: the user's own folder
// (never a link to one), 0700.
bool isPrivateFolder(const QString& folder)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

// The runtime folder as XDG_RUNTIME_DIR names it, when it is there, this
// user's, and neither the group nor others can write in it (where another
// user could make the instance folder first, or replace it).
std::optional<QString> privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info { };
    if (runtime.startsWith(QLatin1Char('/')) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return runtime;
    return std::nullopt;
}
} // namespace

SingleInstance::SingleInstance(QString folder, QString fallback, QString profileLock)
    : m_folder(std::move(folder))
    , m_fallback(std::move(fallback))
    , m_profileLock(std::move(profileLock))
{
}

SingleInstance::~SingleInstance()
{
    stop();
}

QString SingleInstance::defaultFolder()
{
    // XDG_RUNTIME_DIR when it names this user's private folder. Qt's own
    // fallback for one that does not exist builds on the temporary folder,
    // which comes out empty when TMPDIR does not exist either: a folder at
    // the root. Never asked here; the fallback is private, in the user's cache.
    if (const std::optional<QString> runtime = privateRuntimeFolder())
        return *runtime + QStringLiteral("/VellDesk");
    return fallbackFolder();
}

QString SingleInstance::fallbackFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/VellDesk/runtime");
}

QString SingleInstance::profileLockPath()
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/VellDesk/instance.lock");
}

QStringList SingleInstance::otherFolders() const
{
    if (m_fallback.isEmpty())
        return {};
    QStringList folders;
    // An instance that started while the runtime folder was missing lives in
    // the fallback, and the other way round.
    if (const std::optional<QString> runtime = privateRuntimeFolder())
        folders << *runtime + QStringLiteral("/VellDesk");
    folders << m_fallback;
    folders.removeAll(m_folder);
    QStringList privateOnes;
    for (const QString& folder : std::as_const(folders))
        if (isPrivateFolder(folder))
            privateOnes << folder;
    return privateOnes;
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.sock");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

QStringList SingleInstance::acceptedUrls(const QStringList& texts)
{
    QStringList urls;
    for (const QString& text : texts) {
        // One URL is one line of the hand-over message.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            continue;
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("velldesk"))
            urls << text;
    }
    return urls;
}

namespace {
constexpr char kScheme[] = "velldesk:";

// The links taken out of the process title, in plain C storage: filled
// before the toolkit or the C++ runtime has started.
bool linksTaken = false;
char** takenLinks = nullptr;
int takenLinkCount = 0;
} // namespace

void SingleInstance::takeLinksFromProcessTitle(int argc, char** argv, char** envp) noexcept
{
    if (linksTaken)
        return;
    linksTaken = true;
    if (argv)
        takenLinkCount = launchlinks::take(argc, argv, envp, &takenLinks);
}

QStringList SingleInstance::hideLinksFromProcessTitle(int argc, char** argv)
{
    takeLinksFromProcessTitle(argc, argv, environ);
    QStringList links;
    for (int i = 0; i < takenLinkCount; ++i)
        links << QString::fromLocal8Bit(takenLinks[i]);
    return links;
}

QStringList SingleInstance::withHiddenLinks(QStringList arguments, const QStringList& links)
{
    qsizetype next = 0;
    for (qsizetype i = 1; i < arguments.size() && next < links.size(); ++i)
        if (arguments.at(i).compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0)
            arguments[i] = links.at(next++);
    return arguments;
}

QByteArray SingleInstance::encodeMessage(const QStringList& urls)
{
    QByteArray message;
    for (const QString& url : acceptedUrls(urls))
        message += "open " + url.toUtf8() + '\n';
    if (message.isEmpty())
        message = "reopen\n";
    return message;
}

bool SingleInstance::prepareFolder()
{
    const QByteArray path = QFile::encodeName(m_folder);
    // The runtime folder is never made here: only the fallback's own parents.
    if (m_folder == fallbackFolder() || (!m_fallback.isEmpty() && m_folder == m_fallback))
        PrivateFiles::makeFolder(QFileInfo(m_folder).path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(m_folder);
}

bool SingleInstance::takeLock()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/instance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::takeProfileLock()
{
    if (m_profileLock.isEmpty() || m_profileLockFd >= 0)
        return true;
    PrivateFiles::makeFolder(QFileInfo(m_profileLock).path());
    const QByteArray path = QFile::encodeName(m_profileLock);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A settings folder that cannot be written: the folders' own locks decide.
        qCWarning(
            shelllog::lifecycle, "[AppLifecycle] Could not open the profile's instance lock: %s", std::strerror(errno));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        qCWarning(
            shelllog::lifecycle, "[AppLifecycle] Could not take the profile's instance lock: %s", std::strerror(error));
        return true;
    }
    m_profileLockFd = fd;
    return true;
}

void SingleInstance::releaseLocks()
{
    for (int* fd : { &m_lockFd, &m_profileLockFd }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool SingleInstance::lockHeldElsewhere() const
{
    for (const QString& folder : otherFolders()) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/instance.lock"));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

SingleInstance::Forwarded SingleInstance::forward(const QByteArray& message)
{
    QStringList places = otherFolders();
    if (isPrivateFolder(m_folder))
        places.prepend(m_folder);
    for (const QString& place : std::as_const(places))
        if (const Forwarded result = forwardTo(place, message); result != Forwarded::noAnswer)
            return result;
    return Forwarded::noAnswer;
}

SingleInstance::Forwarded SingleInstance::forwardTo(const QString& folder, const QByteArray& message)
{
    const QString path = folder + QStringLiteral("/instance.sock");
    if (!QFileInfo::exists(path))
        return Forwarded::noAnswer;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000))
        return Forwarded::noAnswer;
    if (message.size() > kMaxMessageBytes) {
        socket.abort();
        return Forwarded::tooLong;
    }
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return Forwarded::delivered;
}

SingleInstance::Role SingleInstance::start(const QStringList& urls)
{
    if (!prepareFolder()) {
        if (m_fallback.isEmpty() || m_folder == m_fallback) {
            qCWarning(shelllog::lifecycle,
                "[AppLifecycle] The instance folder is not private to this user; running alone, without the "
                "dictation key");
            return Role::failed;
        }
        // Refused as a runtime folder of another user is: the private one.
        qCWarning(shelllog::lifecycle,
            "[AppLifecycle] The instance folder in the runtime folder is not private to this user; using the one "
            "in the cache");
        m_folder = m_fallback;
        return start(urls);
    }
    // An instance that holds the lock but does not answer yet may have taken
    // it a moment ago (a relaunch, or a launch just before this one) and be
    // about to listen: it is asked again, a little apart, for a second.
    QDeadlineTimer patience(kBusyPatienceMs);
    for (;;) {
        switch (forward(encodeMessage(urls))) {
        case Forwarded::delivered:
            return Role::forwarded;
        case Forwarded::tooLong:
            qCWarning(shelllog::lifecycle, "[AppLifecycle] The launch message is over %lld bytes; not handed over",
                static_cast<long long>(kMaxMessageBytes));
            return Role::refused;
        case Forwarded::noAnswer:
            break;
        }
        // An instance of this user in the other place holds its own lock,
        // and one started with another environment the profile's.
        bool profileHeld = false;
        if (takeLock()) {
            if (!lockHeldElsewhere()) {
                if (takeProfileLock())
                    break;
                profileHeld = true;
            }
            releaseLocks();
        }
        // The instance that holds the lock is alive: its socket stays, and
        // it is asked again while it may be catching up.
        if (patience.hasExpired()) {
            if (profileHeld)
                qCWarning(shelllog::lifecycle,
                    "[AppLifecycle] VellDesk runs for this profile where this launch cannot reach it (another "
                    "runtime folder); not starting another");
            else
                qCWarning(
                    shelllog::lifecycle, "[AppLifecycle] The running instance does not answer; not starting another");
            return Role::busy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
    }
    // Nobody answers and nobody holds the lock: a socket left by an instance
    // that ended is stale.
    QLocalServer::removeServer(socketPath());
    // Made here rather than by QLocalServer's owner-only option, which binds
    // in a temporary folder first and moves the socket out of it: three more
    // changes to the folder, each waiting on the disk, before the first window.
    const int fd = ownerOnlyListeningSocket(QFile::encodeName(socketPath()));
    if (fd < 0) {
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Could not listen for other launches: %s", std::strerror(errno));
        return Role::failed;
    }
    m_server = new QLocalServer(this);
    if (!m_server->listen(fd)) {
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Could not listen for other launches: %s",
            qUtf8Printable(m_server->errorString()));
        ::close(fd);
        delete m_server;
        m_server = nullptr;
        QLocalServer::removeServer(socketPath());
        return Role::failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return Role::primary;
}

bool SingleInstance::isDictationCommand(const QString& command)
{
    return command == QLatin1String("press") || command == QLatin1String("release")
        || command == QLatin1String("toggle");
}

bool SingleInstance::sendDictationCommand(const QString& command)
{
    if (!isDictationCommand(command))
        return false;
    // A folder that is not this user's own is no instance of this user's:
    // forward() asks only the private ones.
    return forward("dictation " + command.toLatin1() + '\n') == Forwarded::delivered;
}

void SingleInstance::stop()
{
    if (!m_server) {
        releaseLocks();
        return;
    }
    m_server->close();
    for (QLocalSocket* socket : std::as_const(m_connections))
        socket->disconnect(this);
    m_connections.clear();
    delete m_server;
    m_server = nullptr;
    QLocalServer::removeServer(socketPath());
    releaseLocks();
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        struct ucred peer { };
        socklen_t length = sizeof(peer);
        const auto fd = static_cast<int>(socket->socketDescriptor());
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            m_refusals.refused();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Room for the newest: a launch that has not spoken by now is idle.
        if (m_connections.size() >= kMaxConnections) {
            QLocalSocket* oldest = m_connections.takeFirst();
            oldest->disconnect(this);
            oldest->abort();
            oldest->deleteLater();
        }
        m_connections.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        const auto drop = [this, socket] {
            m_connections.removeOne(socket);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        };
        connect(deadline, &QTimer::timeout, this, [drop] {
            qCInfo(shelllog::lifecycle, "[AppLifecycle] Dropped a launch connection that did not finish in time");
            drop();
        });
        deadline->start(kConnectionDeadlineMs);
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, drop] {
            *buffer += socket->read(kMaxMessageBytes + 1 - buffer->size());
            if (buffer->size() > kMaxMessageBytes) {
                qCWarning(shelllog::lifecycle, "[AppLifecycle] Dropped an oversized launch message");
                drop();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            *buffer += socket->read(kMaxMessageBytes + 1 - buffer->size());
            m_connections.removeOne(socket);
            socket->disconnect(this);
            socket->deleteLater();
            if (buffer->size() <= kMaxMessageBytes)
                handleMessage(*buffer);
        });
    }
}

void SingleInstance::receive(const QStringList& urls)
{
    const QStringList accepted = acceptedUrls(urls);
    if (accepted.size() < urls.size())
        qCInfo(shelllog::lifecycle, "[AppLifecycle] Ignored a launch URL that is not a velldesk: link");
    if (!accepted.isEmpty())
        Q_EMIT urlsReceived(accepted);
    else
        Q_EMIT reopenRequested();
}

void SingleInstance::handleMessage(const QByteArray& message)
{
    QStringList urls;
    bool reopen = false;
    for (const QByteArray& line : message.split('\n')) {
        if (line.startsWith("dictation ")) {
            const QString command = QString::fromLatin1(line.mid(10));
            if (isDictationCommand(command))
                Q_EMIT dictationCommandReceived(command);
            else
                qCInfo(shelllog::lifecycle, "[AppLifecycle] Ignored an unknown dictation command");
        } else if (line == "reopen") {
            reopen = true;
        } else if (line.startsWith("open ")) {
            const auto accepted = acceptedUrls({ QString::fromUtf8(line.mid(5)) });
            if (accepted.isEmpty())
                qCInfo(shelllog::lifecycle, "[AppLifecycle] Ignored a launch URL that is not a velldesk: link");
            urls += accepted;
        }
    }
    if (!urls.isEmpty())
        Q_EMIT urlsReceived(urls);
    else if (reopen)
        Q_EMIT reopenRequested();
}

} // namespace vell

#include "moc_SingleInstance.cpp"
