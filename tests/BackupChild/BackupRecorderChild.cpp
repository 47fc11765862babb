// Stands in for the recorder in the backup tests: writes a recording's backup
// exactly as the recorder does at capture start (prepareBackupDirectory, the
// WAV writer at audioFileURL, ensureManifest), then appends audio, and
// reports on stdout, one line each:
//   "bytes N"        after every append that landed, N the total so far
//   "append-failed N" when an append failed, N the bytes that did land
//   "<step>-failed <sentence>" when a store operation failed
//
//   BackupRecorderChild record <id>            the default microphone, until killed
//   BackupRecorderChild fulldisk <id> <bytes>  a tone, with files limited to <bytes>
#include "Audio/AudioFileWriter.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/PCM16.h"
#include "Backup/RecordingBackupStore.h"
#include "Platform/PulseDeviceBackend.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <numbers>
#include <sys/resource.h>

using namespace vell;

namespace {

void report(const char* step, const std::exception& error)
{
    std::printf("%s-failed %s\n", step, qUtf8Printable(describeException(error)));
    std::fflush(stdout);
}

bool appendAndReport(AudioFileWriter& writer, const QByteArray& bytes)
{
    const bool landed = writer.append(bytes);
    std::printf("%s %lld\n", landed ? "bytes" : "append-failed", static_cast<long long>(writer.totalBytesWritten()));
    std::fflush(stdout);
    return landed;
}

// Ends the event loop with `code` once it runs (also when it has not started yet).
void exitSoon(int code)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

QCoro::Task<void> record(QString id)
{
    try {
        RecordingBackupStore::prepareBackupDirectory(id);
        AudioFileWriter writer(RecordingBackupStore::audioFileURL(id), 16000, 1);
        RecordingBackupStore::ensureManifest(id);
        auto backend = std::make_shared<PulseDeviceBackend>();
        MicrophoneCapture microphone(backend);
        co_await microphone.start();
        std::printf("started\n");
        std::fflush(stdout);
        AudioBufferStream buffers = microphone.audioBuffers();
        while (auto buffer = co_await buffers.next()) {
            if (const auto pcm = pcm16Data(*buffer); pcm && !appendAndReport(writer, *pcm))
                break;
        }
        exitSoon(3);
    } catch (const std::exception& error) {
        report("start", error);
        exitSoon(1);
    }
}

int fillDisk(const QString& id, rlim_t limit)
{
    RecordingBackupStore::prepareBackupDirectory(id);
    AudioFileWriter writer(RecordingBackupStore::audioFileURL(id), 16000, 1);
    RecordingBackupStore::ensureManifest(id);
    const rlimit bounded { limit, limit };
    if (::setrlimit(RLIMIT_FSIZE, &bounded) != 0)
        return 4;
    QByteArray tenth;
    for (int f = 0; f < 1600; ++f) {
        const auto value = std::int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * f / 16000.0)));
        tenth.append(char(value & 0xFF));
        tenth.append(char((value >> 8) & 0xFF));
    }
    for (int i = 0; i < 20 && appendAndReport(writer, tenth); ++i) { }
    writer.finalize();
    try {
        RecordingBackupStore::save(
            id, QStringLiteral("Full disk"), RecordingType::note, {}, writer.durationSeconds(), {});
        std::printf("saved\n");
    } catch (const std::exception& error) {
        report("save", error);
    }
    try {
        RecordingBackupStore::recordSaveFailure(id, QStringLiteral("The disk is full."));
    } catch (const std::exception& error) {
        report("mark", error);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit must fail with EFBIG, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString mode = arguments.at(1);
    const QString id = arguments.at(2);
    try {
        if (mode == QLatin1String("fulldisk") && arguments.size() >= 4)
            return fillDisk(id, rlim_t(arguments.at(3).toLongLong()));
        if (mode != QLatin1String("record"))
            return 2;
        auto task = record(id);
        // A safety net: the test kills this process long before.
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(5); });
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        report("start", error);
        return 1;
    }
}
