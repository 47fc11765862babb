#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace vell {

// The process's message handler: every qDebug/qCInfo/... line goes to the
// systemd journal through its native datagram socket when that socket exists,
// and to stderr when there is no journal, when stderr is a terminal, or when
// asked to. Debug lines of the kit's own categories are off unless
// QT_LOGGING_RULES turns them on (as with the platform log, debug output is
// for development); the application also turns their info lines off, so that
// by default only what someone should act on is written
// ("is.dumari.velldesk*.info=true" in QT_LOGGING_RULES brings them back).
// Qt's accessibility cache category, which prints label texts, stays off
// whatever the rules say.
class LogHandler final {
public:
    enum class StderrMode { automatic, always, never };

    struct Options {
        QString journalSocketPath = QStringLiteral("/run/systemd/journal/socket");
        StderrMode stderrMode = StderrMode::automatic;
        bool quietDebug = true;
        bool quietInfo = false;
    };

    LogHandler() = delete;

    // Installs the handler for the whole process; call once at start, before
    // other threads log. A second call replaces the first one's settings.
    static void install(const Options& options);
    // Puts back the handler that was active before install().
    static void uninstall();

    // One stderr line: "2025-01-31 09:30:00.123 I is.dumari.velldesk.kit.API: text\n".
    static QByteArray formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // One datagram of the journal's native protocol.
    static QByteArray journalEntry(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // The syslog priority of a Qt level (debug 7, info 6, warning 4, critical 3, fatal 2).
    static int syslogPriority(QtMsgType type);
    // Whether a line is one the handler never writes: the toolkit's text
    // shaper warns "OpenType support missing for <face>, script <n>" for each
    // installed face it tries on a script none of them covers (a dictation
    // language's own name with no font of its script installed). The text
    // is drawn as well as it can be; nothing there is for the user to act on.
    static bool isSilenced(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

// Installs the process log handler as the application runs it: warnings and
// errors only, unless QT_LOGGING_RULES asks for more.
void installLogHandler();

} // namespace vell
