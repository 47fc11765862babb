/*
 * Writes 16-bit PCM WAV files, either sample by sample or through espeak-ng, measures their length
 * and plays them with paplay. The functions share no state: a file passes from one to the next by
 * its path. Both outside programs are waited for through SoundServer::finish with a limit in
 * milliseconds, and a failure comes back as an empty path or false.
 */
#include "support/TonePlayer.h"

#include "support/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <numbers>

namespace vell::test {

namespace {

// Takes the low `bytes` bytes of `value`, lowest first, whatever the host's byte order: 48000
// (0xBB80) in 4 bytes becomes 80 BB 00 00.
void putLE(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

bool run(QProcess& process, int timeoutMs)
{
    return SoundServer::finish(process, timeoutMs);
}

} // namespace

QString TonePlayer::writeToneWav(const QString& folder, double hz, double amplitude, double seconds, std::uint32_t rate,
    std::uint16_t channels, double leadIn)
{
    // Hum and silence last `leadIn` each, so the buffer counts these frames twice: 0.5 s at 48000
    // Hz adds 24000 frames of hum and 24000 of silence.
    const auto leadFrames = std::uint32_t(std::llround(leadIn * rate));
    const auto frames = std::uint32_t(std::llround(seconds * rate));
    QByteArray data;
    data.reserve(int((2 * leadFrames + frames) * channels * 2));
    const auto append = [&](double value) {
        // `value` has to stay within -1 to 1, as 1 already maps to the largest 16-bit sample. The
        // same sample goes to each channel.
        const auto sample = std::int16_t(std::lround(value * 32767));
        for (std::uint16_t c = 0; c < channels; ++c)
            putLE(data, std::uint16_t(sample), 2);
    };
    for (std::uint32_t f = 0; f < leadFrames; ++f)
        append(0.1 * std::sin(2 * std::numbers::pi * 200 * f / rate));
    for (std::uint32_t f = 0; f < leadFrames; ++f)
        append(0);
    for (std::uint32_t f = 0; f < frames; ++f)
        append(amplitude * std::sin(2 * std::numbers::pi * hz * f / rate));
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // samples.
    putLE(wav, std::uint32_t(36 + data.size()), 4);
    wav.append("WAVEfmt ");
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);
    putLE(wav, channels, 2);
    putLE(wav, rate, 4);
    // Bytes per second, then bytes per frame: 192000 and 4 for 48000 Hz stereo.
    putLE(wav, rate * channels * 2, 4);
    putLE(wav, channels * 2, 2);
    putLE(wav, 16, 2);
    wav.append("data");
    putLE(wav, std::uint32_t(data.size()), 4);
    wav.append(data);
    // Only the frequency is in the name, so a second tone of the same `hz` in one folder replaces
    // the first.
    const QString path = QDir(folder).filePath(QStringLiteral("tone-%1.wav").arg(hz));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

QString TonePlayer::writeSpeechWav(const QString& folder, const QString& phrase)
{
    const QString path = QDir(folder).filePath(QStringLiteral("speech.wav"));
    QProcess process;
    process.start(QStringLiteral("espeak-ng"), { QStringLiteral("-w"), path, phrase });
    return run(process, 20000) ? path : QString();
}

double TonePlayer::wavSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return 0;
    const auto u32 = [&](int at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    const std::uint32_t byteRate = u32(28);
    // The data chunk may follow other chunks; espeak-ng's header is plain.
    int at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        std::uint32_t size = u32(at + 4);
        if (id == "data") {
            // A size of zero or one reaching past the end of the file is replaced by the bytes
            // that are really there.
            if (size == 0 || size > std::uint32_t(bytes.size() - at - 8))
                size = std::uint32_t(bytes.size() - at - 8);
            return byteRate ? double(size) / byteRate : 0;
        }
        at += 8 + int(size);
    }
    return 0;
}

bool TonePlayer::play(const QString& sink, const QString& path, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("paplay"), { QStringLiteral("--device=") + sink, path });
    return run(process, timeoutMs);
}

} // namespace vell::test
