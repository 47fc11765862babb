/*
 * Controls the test sound server through child processes and measures what was recorded from it.
 * The device calls go through pactl(), which leaves the waiting to finish() and turns a failed
 * command into no value. A recording begun with startParecord() ends up as a raw file that
 * readRawFloats() loads, and missingToneMilliseconds() works out how much of a known tone is
 * absent from it.
 */
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <cstring>

namespace vell::test {

QString SoundServer::name()
{
    return qEnvironmentVariable("VELLDESK_TEST_SOUND_SERVER");
}

void SoundServer::startParecord(QProcess& recorder, const QString& source, const QString& path)
{
    recorder.start(QStringLiteral("parecord"),
        { QStringLiteral("--device=") + source, QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
            QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
            path });
    recorder.waitForStarted(5000);
}

bool SoundServer::finish(QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Alternates two short waits: processEvents() serves the test's own timers and sockets, while
    // waitForFinished() lets the child's exit be noticed. A single long wait would stall the
    // captures under test.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        process.waitForFinished(2);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Successful output may be empty, which is still a value: unloadModule() relies on that to tell
// success from failure.
std::optional<QString> SoundServer::pactl(const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!finish(process, timeoutMs))
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> SoundServer::loadModule(const QString& module, const QStringList& arguments)
{
    auto index = pactl(QStringList { QStringLiteral("load-module"), module } + arguments);
    if (!index || index->isEmpty())
        return std::nullopt;
    return index;
}

bool SoundServer::unloadModule(const QString& index)
{
    return pactl({ QStringLiteral("unload-module"), index }).has_value();
}

QString SoundServer::defaultSink()
{
    return pactl({ QStringLiteral("get-default-sink") }).value_or(QString());
}

QString SoundServer::defaultSource()
{
    return pactl({ QStringLiteral("get-default-source") }).value_or(QString());
}

std::optional<QString> SoundServer::sinkInputIndex(const QString& mediaName)
{
    const auto listing
        = pactl({ QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sink-inputs") });
    if (!listing)
        return std::nullopt;
    // Output that is not JSON parses to an empty array, so it ends as no match. If several streams
    // share the media name, the first one listed wins.
    const QJsonArray inputs = QJsonDocument::fromJson(listing->toUtf8()).array();
    for (const QJsonValue& input : inputs) {
        const QJsonObject object = input.toObject();
        if (object.value(QStringLiteral("properties")).toObject().value(QStringLiteral("media.name")).toString()
            == mediaName)
            return QString::number(object.value(QStringLiteral("index")).toInteger());
    }
    return std::nullopt;
}

std::vector<float> readRawFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The division drops an incomplete last sample: a file of 10 bytes gives 2 floats. The bytes
    // are then copied as they are, so the host must be little-endian like the recording.
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    // An empty recording (the monitor has written nothing yet) has no buffer to copy into.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

double missingToneMilliseconds(const std::vector<float>& samples, double rate, double amplitude, double playedSeconds)
{
    // At a rate of 16000 a window is 80 samples. A rate below 100 rounds to 0, and the loop
    // condition then keeps it from running forever.
    const auto window = std::size_t(std::lround(rate * 0.005));
    // The RMS level of a sine is its peak divided by the square root of 2; half of that is the
    // limit. A peak of 0.5 has a level of about 0.354, so a window counts from about 0.177 up.
    const double threshold = 0.5 * amplitude / std::sqrt(2.0);
    std::size_t heard = 0;
    for (std::size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / double(window)) >= threshold)
            ++heard;
    }
    // With 1 second played and 190 windows heard, 1000 - 950 leaves 50 ms missing. The result goes
    // below zero if the tone is heard for longer than playedSeconds.
    return playedSeconds * 1000 - double(heard) * 5;
}

} // namespace vell::test
