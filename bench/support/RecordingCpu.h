#pragma once

// What the recording CPU benchmarks share: the CPU of this process and of
// another, the lines a child says, and the reference they are measured
// beside: tones played into both test sinks and two `parecord`s writing the
// same two sources to WAV files in the backup's format (16 kHz mono 16-bit),
// at the recorder's latency (the 20-ms fragment a dual capture asks each
// source for; parecord's own default is a 2-s fragment, and 44.1 kHz stereo).
// The server converts for parecord, outside its figure; the recorder takes
// each source's own format and converts in its own process. Also the round
// that reads a recording child's CPU beside theirs, while the fake provider
// answers as a live transcription does.

#include "Audio/DualAudioCapture.h"
#include "support/BenchFigure.h"
#include "support/FakeRealtimeProvider.h"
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
#include <QTimer>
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

// The provider's side of a measured recording: it counts the audio it
// receives, keeping none, and once started answers every two seconds with a
// final result, so the live transcript moves too.
class ProviderAnswers {
public:
    explicit ProviderAnswers(test::FakeRealtimeProvider& provider)
        : m_provider(provider)
    {
        provider.setKeepsAudio(false);
        provider.onAudio = [this](int, const QByteArray& frame) { m_streamedBytes += double(frame.size()); };
        QObject::connect(&m_results, &QTimer::timeout, [this] {
            if (m_provider.connections().empty() || !m_provider.connections().back().open)
                return;
            ++m_said;
            m_provider.sendResult(
                QStringLiteral("and then we looked at the numbers %1").arg(m_said), true, false, 2.0 * m_said, 2.0);
        });
    }
    ProviderAnswers(const ProviderAnswers&) = delete;
    ProviderAnswers& operator=(const ProviderAnswers&) = delete;

    double streamedBytes() const { return m_streamedBytes; }
    void start() { m_results.start(2000); }
    void stop() { m_results.stop(); }

private:
    test::FakeRealtimeProvider& m_provider;
    QTimer m_results;
    double m_streamedBytes = 0;
    int m_said = 0;
};

// How a recording child is read: how long it may take to say "recording",
// the words a failure to record or to stop is reported with, and the goal.
struct RecordingChildRound {
    int startTimeoutMs;
    const char* notRecording;
    const char* notStopped;
    double goal;
};

// One measured round of a child started beside `parecords`: it says
// "recording", "cpu <seconds>" after `seconds` and "stopped". Reports the
// child's CPU beside the parecords' over the same time, or skips with what
// went wrong (and prints the end of the child's log).
inline void measureRecordingChild(benchmark::State& state, QProcess& child, const QString& log,
    const ParecordReference& parecords, ProviderAnswers& provider, int seconds, const RecordingChildRound& round)
{
    constexpr double bytesPerSecond = 16000 * 2; // what the provider receives: 16 kHz mono 16-bit
    LineReader lines(child);
    const std::optional<QByteArray> started = lines.next(round.startTimeoutMs);
    const auto referenceBefore = parecords.cpuSeconds();
    const double bytesBefore = provider.streamedBytes();
    provider.start();
    const std::optional<QByteArray> cpu = started == "recording" ? lines.next((seconds + 30) * 1000) : started;
    const auto referenceAfter = parecords.cpuSeconds();
    const double streamed = provider.streamedBytes() - bytesBefore;
    provider.stop();
    const std::optional<QByteArray> stopped = lines.next(40000);
    stopProcess(child);

    if (started != "recording" || !cpu || !cpu->startsWith("cpu ") || stopped != "stopped") {
        QFile written(log);
        if (written.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", written.readAll().right(4000).constData());
    }
    if (started != "recording" || !cpu || !cpu->startsWith("cpu ")) {
        state.SkipWithError((round.notRecording + started.value_or("no answer")).constData());
        return;
    }
    if (stopped != "stopped") {
        state.SkipWithError((round.notStopped + stopped.value_or("no answer")).constData());
        return;
    }
    // Most of the time's audio reached the provider, and both parecords wrote theirs.
    if (streamed < 0.9 * seconds * bytesPerSecond || !referenceBefore || !referenceAfter || !parecords.recorded()) {
        state.SkipWithError("the recording did not stream, or parecord did not record");
        return;
    }
    const double ours = cpu->mid(4).toDouble();
    const double reference = *referenceAfter - *referenceBefore;
    reportFigure(state, ours, reference, "CPU s per 60 s", "two parecords writing the same sources", Better::lower);
    setGoal(state, round.goal);
    state.counters["ours_core_share"] = ours / seconds;
    state.counters["reference_core_share"] = reference / seconds;
    state.counters["streamed_seconds"] = streamed / bytesPerSecond;
}

} // namespace vell::bench
