/*
 * Builds a whole WAV file in memory, rendering the samples first because the header in front of
 * them states their size twice.
 */
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <cmath>

namespace vell::test {

// A mono 16-bit WAV of a steady 440 Hz tone, `amplitude` of full scale.
inline QByteArray toneWav(double seconds, double amplitude, int rate = 16000)
{
    const int frames = static_cast<int>(seconds * rate);
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const auto sample
            = static_cast<qint16>(std::lround(32767.0 * amplitude * std::sin(2 * M_PI * 440.0 * i / rate)));
        qToLittleEndian(sample, pcm.data() + i * 2);
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes keep the chunk names bare; streaming a C string with << would add a length and a
    // terminating zero.
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    // PCM, one channel; at 16000 Hz that gives 32000 bytes per second and 2 per frame.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), static_cast<int>(pcm.size()));
    return wav;
}

} // namespace vell::test
