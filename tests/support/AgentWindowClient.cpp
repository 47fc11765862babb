/*
 * Runs a helper program as a child process and turns its standard output into line reports.
 * Starting it already consumes output through the first "shown " line, and later waits read on
 * from the same buffer, so await reports in the order they are printed.
 */
#include "support/AgentWindowClient.h"

#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>

namespace vell::test {

AgentWindowClient::~AgentWindowClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool AgentWindowClient::start(const QString& program, const QByteArray& display, const QStringList& args)
{
    m_process.setProcessEnvironment(XvfbDisplay::qtClientEnvironment(display));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    return m_process.waitForStarted(5000) && waitFor("shown ", 10000).has_value();
}

std::optional<QByteArray> AgentWindowClient::waitFor(const QByteArray& prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            // Lines go whether they match or not, so a report skipped here cannot be awaited
            // later.
            m_buffer.remove(0, end + 1);
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        // Checked only after the output is drained, so a program's last reports are found even
        // once it has ended.
        if (m_process.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace vell::test
