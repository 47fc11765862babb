/*
 * Sends Qt log messages to the systemd journal over a Unix datagram socket, to stderr, or to both.
 * Installing builds a HandlerState, publishes it through an atomic shared pointer, and only then
 * hooks in the message handler, so a message that arrives at once finds its settings. Each message
 * loads that state, is encoded as a journal entry, and goes to stderr as well when the state asks
 * for it, the send fails or the message is fatal. One mutex serialises installing and
 * uninstalling, while logging threads go through the atomic pointer alone.
 */
#include "Foundation/Reporting/LogHandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vell {

namespace {

// The journal refuses larger datagrams without a memfd; a log line this long
// is cut rather than lost.
constexpr qsizetype kMaxMessageBytes = 48 * 1024;

// Owns the journal socket. Copying is deleted because two owners would close the same descriptor
// twice.
struct HandlerState {
    // Negative means there is no journal, and sendToJournal then fails at once.
    int journalFd = -1;
    sockaddr_un journalAddress {};
    socklen_t journalAddressLength = 0;
    bool toStderr = true;

    HandlerState() = default;
    HandlerState(const HandlerState&) = delete;
    HandlerState& operator=(const HandlerState&) = delete;
    ~HandlerState()
    {
        if (journalFd >= 0)
            ::close(journalFd);
    }
};

// Held for the whole of install() and uninstall(), so that the hooks and the saved previous ones
// change together.
std::mutex g_installMutex;
// A thread that is logging holds its own reference, so a state replaced or
// removed meanwhile is freed (and its socket closed) once the last line
// written with it is out.
// Never destroyed: threads may still log while the process exits.
std::atomic<std::shared_ptr<const HandlerState>>& g_state = *new std::atomic<std::shared_ptr<const HandlerState>>();
bool g_installed = false;
QtMessageHandler g_previous = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Qt's own categories that print what the user sees or says: the
// accessibility cache logs label texts (transcript lines, dictionary
// words). They stay off whatever the rules say, as the application's own
// categories keep transcripts out.
bool isSilenced(const char* name)
{
    return name && std::strcmp(name, "qt.accessibility.cache") == 0;
}

// The earlier filter runs first because it may enable the category by the logging rules; switching
// it off afterwards is what makes the silencing final.
void filterCategory(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (isSilenced(category->categoryName())) {
        for (const QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            category->setEnabled(type, false);
    }
}

char levelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'E';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// Splits "is.dumari.velldesk.kit.API" into subsystem and category at the last dot.
std::pair<QByteArray, QByteArray> splitCategory(const char* name)
{
    // A null name counts as "default". That has no dot, so the subsystem comes back empty and the
    // whole name becomes the category; a name whose only dot is its first character is also kept
    // whole.
    const QByteArray full = name ? QByteArray(name) : QByteArray("default");
    const qsizetype dot = full.lastIndexOf('.');
    if (dot <= 0)
        return { QByteArray(), full };
    return { full.left(dot), full.mid(dot + 1) };
}

// Appends one field in the journal's native format. The short form ends at the first newline, so a
// value holding one must take the sized form or its remainder would be read as further fields.
void appendField(QByteArray& entry, const char* key, const QByteArray& value)
{
    entry.append(key);
    if (!value.contains('\n')) {
        entry.append('=').append(value).append('\n');
        return;
    }
    // Values with newlines use the binary form: key, newline, 64-bit little-endian size, value.
    entry.append('\n');
    // For "a\nb" the size is 3, written as the byte 3 followed by seven zero bytes. Shifting gives
    // little-endian order whatever the byte order of the machine.
    quint64 size = static_cast<quint64>(value.size());
    for (int i = 0; i < 8; ++i) {
        entry.append(static_cast<char>(size & 0xffu));
        size >>= 8;
    }
    entry.append(value).append('\n');
}

QByteArray cutMessage(const QString& message)
{
    QByteArray bytes = message.toUtf8();
    if (bytes.size() > kMaxMessageBytes) {
        bytes.truncate(kMaxMessageBytes);
        // Never end inside a UTF-8 sequence.
        while (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80)
            bytes.chop(1);
        // The loop above has removed the trailing continuation bytes, so a high bit here marks a
        // lead byte left without them. A cut just after a complete "é" (C3 A9) drops A9 and then
        // C3, losing the whole character but leaving valid UTF-8.
        if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0x80))
            bytes.chop(1);
        bytes.append("…");
    }
    return bytes;
}

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take only part of the buffer, so the loop moves on by what was accepted. An
    // interrupted call is retried; on another error the rest of the line is dropped, as there is
    // nowhere left to report it.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

bool sendToJournal(const HandlerState& state, const QByteArray& entry)
{
    const int fd = state.journalFd;
    if (fd < 0)
        return false;
    const auto* address = reinterpret_cast<const sockaddr*>(&state.journalAddress);
    for (;;) {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. A datagram goes out whole or not
        // at all, so there is no partial send to continue.
        const ssize_t sent = ::sendto(fd, entry.constData(), static_cast<size_t>(entry.size()), MSG_NOSIGNAL, address,
            state.journalAddressLength);
        if (sent >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (LogHandler::isSilenced(type, context, message))
        return;
    // This reference keeps the socket open until the function returns, even if install() or
    // uninstall() swaps the state meanwhile.
    const std::shared_ptr<const HandlerState> state = g_state.load(std::memory_order_acquire);
    // A thread can still be in here after uninstall() has cleared the state; its line goes to
    // stderr.
    if (!state) {
        writeAll(STDERR_FILENO, LogHandler::formatLine(type, context, message));
        return;
    }
    const bool journaled = sendToJournal(*state, LogHandler::journalEntry(type, context, message));
    if (state->toStderr || !journaled || type == QtFatalMsg)
        writeAll(STDERR_FILENO, LogHandler::formatLine(type, context, message));
}

int openJournal(const QString& path, HandlerState& state)
{
    const QByteArray encoded = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    // The >= leaves room for the terminating NUL, which the zero-initialised address already
    // holds.
    if (path.isEmpty() || !QFileInfo::exists(path)
        || encoded.size() >= qsizetype(sizeof(state.journalAddress.sun_path)))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    state.journalAddress.sun_family = AF_UNIX;
    std::memcpy(state.journalAddress.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    // The length covers the family, the path and its NUL: with the path starting at offset 2, the
    // 27 bytes of "/run/systemd/journal/socket" give 30.
    state.journalAddressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + encoded.size() + 1);
    return fd;
}

} // namespace

int LogHandler::syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

bool LogHandler::isSilenced(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The shaper's warning goes out uncategorised, indented by two spaces.
    const bool uncategorised = !context.category || std::strcmp(context.category, "default") == 0;
    return type == QtWarningMsg && uncategorised
        && message.trimmed().startsWith(QLatin1String("OpenType support missing for "));
}

QByteArray LogHandler::formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    line.append(' ').append(levelLetter(type)).append(' ');
    line.append(context.category ? context.category : "default").append(": ");
    line.append(cutMessage(message)).append('\n');
    return line;
}

QByteArray LogHandler::journalEntry(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QByteArray entry;
    appendField(entry, "MESSAGE", cutMessage(message));
    appendField(entry, "PRIORITY", QByteArray::number(syslogPriority(type)));
    QByteArray identifier = QCoreApplication::applicationName().toLower().toUtf8();
    appendField(entry, "SYSLOG_IDENTIFIER", identifier.isEmpty() ? QByteArray("velldesk") : identifier);
    const auto [subsystem, category] = splitCategory(context.category);
    // An uncategorised message has no subsystem, so the field is left out rather than sent empty.
    if (!subsystem.isEmpty())
        appendField(entry, "VELL_SUBSYSTEM", subsystem);
    appendField(entry, "VELL_CATEGORY", category);
    // Qt leaves the file and function null when message context is compiled out, as it is by
    // default in release builds.
    if (context.file) {
        appendField(entry, "CODE_FILE", QByteArray(context.file));
        appendField(entry, "CODE_LINE", QByteArray::number(context.line));
    }
    if (context.function)
        appendField(entry, "CODE_FUNC", QByteArray(context.function));
    return entry;
}

void LogHandler::install(const Options& options)
{
    std::lock_guard lock(g_installMutex);
    auto state = std::make_shared<HandlerState>();
    state->journalFd = openJournal(options.journalSocketPath, *state);
    switch (options.stderrMode) {
    case StderrMode::always:
        state->toStderr = true;
        break;
    case StderrMode::never:
        state->toStderr = false;
        break;
    case StderrMode::automatic:
        // Without a journal stderr is the only output; with one, stderr is used only when it is a
        // terminal.
        state->toStderr = state->journalFd < 0 || ::isatty(STDERR_FILENO) == 1;
        break;
    }
    g_state.store(std::move(state), std::memory_order_release);
    // Hooks go in only once. A second pass would save this file's own filter as the previous one,
    // and filterCategory would then call itself without end.
    if (!g_installed) {
        g_previous = qInstallMessageHandler(handleMessage);
        g_previousFilter = QLoggingCategory::installFilter(filterCategory);
        g_installed = true;
    }
    // Rules from QT_LOGGING_RULES take precedence over those set here, so the environment can
    // bring quiet levels back.
    QStringList quiet;
    if (options.quietDebug)
        quiet << QStringLiteral("is.dumari.velldesk*.debug=false");
    if (options.quietInfo)
        quiet << QStringLiteral("is.dumari.velldesk*.info=false");
    if (!quiet.isEmpty())
        QLoggingCategory::setFilterRules(quiet.join(u'\n'));
}

void LogHandler::uninstall()
{
    std::lock_guard lock(g_installMutex);
    if (!g_installed)
        return;
    // The old handler returns before the state is cleared, so new messages already bypass
    // handleMessage by then.
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    QLoggingCategory::installFilter(g_previousFilter);
    g_previousFilter = nullptr;
    g_installed = false;
    g_state.store(nullptr, std::memory_order_release);
    QLoggingCategory::setFilterRules(QString());
}

void installLogHandler()
{
    LogHandler::Options options;
    // With quietDebug left at its default of true, warnings and above remain for the kit's
    // categories.
    options.quietInfo = true;
    LogHandler::install(options);
}

} // namespace vell
