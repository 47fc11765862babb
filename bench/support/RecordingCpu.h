#pragma once

// What the recording CPU benchmarks share: the CPU of this process and of
// another, the lines a child says, and the reference they are measured
// beside: tones played into both test sinks and two `parecord`s writing the
// same two sources to WAV files in the backup's format (16 kHz mono 16-bit),
// at the recorder's latency (the 20-ms fragment a dual capture asks each
// source for; parecord's own default is a 2-s fragment, and 44.1 kHz stereo).
// The server converts for parecord, outside its figure; the recorder takes
// each source's own format and converts in its own process.

#include "Audio/DualAudioCapture.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace vell::bench {

inline double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of another running process, from /proc (in clock
// ticks, 10 ms here); none once it is gone.
inline std::optional<double> cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, in brackets.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// One line to the parent, at once.
inline void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Lines of a child's standard output.
class LineReader {
public:
    explicit LineReader(QProcess& process)
        : m_process(process)
    {
    }
    // The next line, spinning the event loop meanwhile (the fakes run on it).
    std::optional<QByteArray> next(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            m_buffer += m_process.readAllStandardOutput();
            if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            if (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable())
                return std::nullopt;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(5);
        }
        return std::nullopt;
    }

private:
    QProcess& m_process;
    QByteArray m_buffer;
};

inline void startProcess(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForStarted(5000);
}

inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!test::SoundServer::finish(process, 5000))
        process.kill();
}

// Tones into both test sinks for `seconds`, and the two parecords of the
// reference recording them; everything ends with the object.
class ParecordReference {
public:
    ParecordReference(const QString& folder, int seconds)
        : m_micFile(folder + QStringLiteral("/parecord-mic.wav"))
        , m_systemFile(folder + QStringLiteral("/parecord-system.wav"))
    {
        const QString speech = test::TonePlayer::writeToneWav(folder, 220, 0.3, seconds);
        const QString tone = test::TonePlayer::writeToneWav(folder, 440, 0.3, seconds);
        startProcess(m_playMicrophone, QStringLiteral("paplay"),
            { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech });
        startProcess(m_playSpeakers, QStringLiteral("paplay"),
            { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK"), tone });
        const QString latency
            = QStringLiteral("--latency-msec=%1").arg(std::lround(DualAudioCapture::timingPacketSeconds * 1000));
        const QStringList backupFormat { QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
            QStringLiteral("--channels=1"), QStringLiteral("--file-format=wav") };
        startProcess(m_recordMicrophone, QStringLiteral("parecord"),
            QStringList { QStringLiteral("--device=") + test::SoundServer::defaultSource(), latency } + backupFormat
                + QStringList { m_micFile });
        startProcess(m_recordSystem, QStringLiteral("parecord"),
            QStringList {
                QStringLiteral("--device=") + test::SoundServer::defaultSink() + QStringLiteral(".monitor"), latency }
                + backupFormat + QStringList { m_systemFile });
    }
    ~ParecordReference()
    {
        for (QProcess* process : { &m_recordMicrophone, &m_recordSystem, &m_playMicrophone, &m_playSpeakers })
            stopProcess(*process);
    }
    ParecordReference(const ParecordReference&) = delete;
    ParecordReference& operator=(const ParecordReference&) = delete;

    // The CPU seconds both parecords have used so far; none once one is gone.
    std::optional<double> cpuSeconds() const
    {
        const auto mic = cpuSecondsOf(m_recordMicrophone.processId());
        const auto system = cpuSecondsOf(m_recordSystem.processId());
        if (!mic || !system)
            return std::nullopt;
        return *mic + *system;
    }
    // Whether both wrote a recording.
    bool recorded() const { return QFileInfo(m_micFile).size() >= 100000 && QFileInfo(m_systemFile).size() >= 100000; }

private:
    QString m_micFile;
    QString m_systemFile;
    QProcess m_playMicrophone, m_playSpeakers, m_recordMicrophone, m_recordSystem;
};

} // namespace vell::bench
