/*
 * Drives a helper process over its pipes: each command goes out as one line, and the next line
 * read back is taken as its answer. start() has to succeed before keys or screenshots are sent,
 * because the commands share one QProcess and match answers by order alone.
 */
#pragma once

#include "support/FakeService.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace vell::test {

// Keys and screenshots through the compositor (scripts/test-compositor-input).
// One process for the whole test; a command that fails is a test failure.
class CompositorKeys final {
public:
    bool start(QString* error)
    {
        m_process.start(qEnvironmentVariable("VELLDESK_TEST_COMPOSITOR_INPUT"), {});
        const QByteArray answer = reply();
        if (answer != "ready")
            *error = QString::fromUtf8(answer + m_process.readAllStandardError());
        return answer == "ready";
    }
    ~CompositorKeys()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        // The kill comes only after five seconds without an orderly exit; the second wait collects
        // the ended process before QProcess is destroyed.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool key(int keycode, bool press)
    {
        return command(QStringLiteral("key %1 %2").arg(keycode).arg(press ? "press" : "release"));
    }
    bool screenshot(const QString& path) { return command(QStringLiteral("screenshot ") + path); }

private:
    bool command(const QString& line)
    {
        m_process.write(line.toUtf8() + '\n');
        const QByteArray answer = reply();
        if (answer != "ok")
            ADD_FAILURE() << line.toStdString() << ": " << answer.toStdString();
        return answer == "ok";
    }
    QByteArray reply()
    {
        // A process that has exited ends the wait too, so a crash is reported at once, not after
        // 30 seconds.
        const bool answered = FakeService::waitUntil(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30000);
        return answered ? m_process.readLine().trimmed() : QByteArray("no answer in 30 s");
    }

    QProcess m_process;
};

} // namespace vell::test
