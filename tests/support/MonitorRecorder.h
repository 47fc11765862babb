#pragma once

#include "support/SoundServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace vell::test {

// Records the test sound server's default output (its monitor) while it
// lives, as 16 kHz mono floats, to tell how long a played tone was heard.
class MonitorRecorder final {
public:
    MonitorRecorder()
    {
        m_file = m_folder.filePath(QStringLiteral("monitor.raw"));
        m_process.start(QStringLiteral("parecord"),
            { QStringLiteral("--device=") + SoundServer::defaultSink() + QStringLiteral(".monitor"),
                QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--rate=16000"),
                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), m_file });
    }
    ~MonitorRecorder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool started() { return m_process.waitForStarted(5000); }
    // Seconds in which the monitor carried a tone of peak 0.5 (samples above 0.2).
    double heardSeconds() const
    {
        const std::vector<float> samples = readRawFloats(m_file);
        const auto loud = std::count_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.2F; });
        // A sine spends about 87 % of its time above 0.2 of a 0.5 peak.
        return static_cast<double>(loud) / 0.87 / 16000.0;
    }

private:
    QTemporaryDir m_folder;
    QString m_file;
    QProcess m_process;
};

} // namespace vell::test
