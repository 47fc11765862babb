/*
 * Runs the text-field program as a child and follows it through lines on its stdout. start()
 * passes the options as arguments and waits for the window; commands then go out on stdin. The
 * waits all pump readLines(), which splits the output into lines, updates the last known text and
 * active flag, and queues each line for waitFor(). That queue is shared, so a line consumed or
 * cleared by one wait is gone for the next.
 */
#include "support/TextFieldClient.h"

#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QThread>

namespace vell::test {

TextFieldClient::~TextFieldClient()
{
    // Asks first, by closing stdin and terminating, and kills only after 3 seconds. The last wait
    // collects the killed child before m_process is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool TextFieldClient::start(const QByteArray& display, const Options& options)
{
    QStringList args { QStringLiteral("--kind"), options.kind, QStringLiteral("--title"), options.title };
    // Declared at function scope because the file is removed with this object: it has to outlast
    // the wait for "shown", by which time the program has had its chance to read it.
    QTemporaryFile textFile;
    textFile.setAutoRemove(true);
    if (!options.text.isEmpty()) {
        if (!textFile.open())
            return false;
        textFile.write(options.text.toUtf8());
        // The child opens the file by name, so the text must have left this process's buffer
        // before the start.
        textFile.flush();
        args << QStringLiteral("--text-file") << textFile.fileName();
    }
    if (options.cursor)
        args << QStringLiteral("--cursor") << QString::number(*options.cursor);
    if (options.maxLength)
        args << QStringLiteral("--max-length") << QString::number(*options.maxLength);
    if (options.selection)
        args << QStringLiteral("--select") << QString::number(options.selection->first)
             << QString::number(options.selection->second);
    QProcessEnvironment environment = XvfbDisplay::qtClientEnvironment(display);
    // Removing the variables is not enough, as the bus could still be found through the session
    // bus; that address is therefore pointed at a path that does not exist.
    if (!options.accessible) {
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        environment.remove(QStringLiteral("QT_ACCESSIBILITY"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    }
    if (!options.qtPlatform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), options.qtPlatform);
    m_process.setProcessEnvironment(environment);
    // Stderr goes straight to the test's own, which keeps stdout for the report lines alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VELLDESK_TEXT_FIELD_PROGRAM), args);
    if (!m_process.waitForStarted(5000))
        return false;
    const auto shown = waitFor("shown ", 10000);
    if (!shown)
        return false;
    m_windowId = shown->trimmed().toULongLong();
    return true;
}

// An unfinished line stays in m_buffer until its newline arrives. Text comes as base64, so a line
// break in the field cannot split a report: "text aGk=" sets m_text to "hi".
void TextFieldClient::readLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.startsWith("text "))
            m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
        else if (line == "active")
            m_active = true;
        m_lines.push_back(line);
    }
}

std::optional<QByteArray> TextFieldClient::waitFor(const QByteArray& prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        while (!m_lines.isEmpty()) {
            // Lines ahead of the match are discarded, though readLines() has already applied their
            // text and active state. Lines behind it stay queued for the next wait.
            const QByteArray line = m_lines.takeFirst();
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (timer.elapsed() >= timeoutMs || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        // Keep this process's own event loop (and its accessibility answers) running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
    }
}

// Tests the last reported text before waiting, so it can succeed at once. It empties the queue on
// each round, and a later waitFor() will not see those reports.
bool TextFieldClient::waitForText(const std::function<bool(const QString&)>& accept, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        m_lines.clear();
        if (accept(m_text))
            return true;
        if (timer.elapsed() >= timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
    }
}

bool TextFieldClient::waitUntilActive(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        m_lines.clear();
        // The flag is not reset anywhere in this class, so this tells that the window has been
        // active once, not that it still is.
        if (m_active)
            return true;
        if (timer.elapsed() >= timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
    }
}

void TextFieldClient::focus()
{
    m_process.write("focus\n");
    m_process.waitForBytesWritten(1000);
    waitFor("focused");
}

std::optional<QString> TextFieldClient::clipboard()
{
    // Empties the queue before asking, so that an earlier clipboard report is not taken for this
    // answer.
    readLines();
    m_lines.clear();
    m_process.write("clipboard\n");
    m_process.waitForBytesWritten(1000);
    const auto line = waitFor("clipboard ");
    if (!line)
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(line->trimmed()));
}

} // namespace vell::test
