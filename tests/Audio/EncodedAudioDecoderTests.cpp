/*
 * Checks that EncodedAudioDecoder turns encoded bytes held in memory into float samples with the
 * right rate, channel count, length and level. Generated tones serve as input, so each expected
 * figure follows from the tone's duration, amplitude and rate. WAV bytes go straight to the
 * decoder, while the AAC case first passes through files on disk, because AudioCompressor works on
 * paths. The last test covers truncated and foreign input.
 */
#include "Audio/AudioCompressor.h"
#include "Audio/EncodedAudioDecoder.h"
#include "support/ToneWav.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

float peak(const DecodedAudio& audio)
{
    float loudest = 0;
    for (const float sample : audio.samples)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

// The level of the middle half, away from a lossy codec's onset and end.
double middleRms(const DecodedAudio& audio)
{
    const std::size_t from = audio.samples.size() / 4;
    const std::size_t to = audio.samples.size() * 3 / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(audio.samples[i]) * audio.samples[i];
    // Empty audio makes both bounds 0, and the guard then returns 0 instead of dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(EncodedAudioDecoder, AMonoWavDecodesToItsFramesAtItsOwnRate)
{
    const auto audio = EncodedAudioDecoder::decode(toneWav(0.75, 0.5, 24000));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 24000U);
    EXPECT_EQ(audio->channels, 1U);
    // 0.75 s at 24000 Hz is 18000 frames.
    EXPECT_EQ(audio->frames(), 18000U);
    EXPECT_NEAR(audio->duration(), 0.75, 1e-9);
    EXPECT_NEAR(peak(*audio), 0.5, 0.01);
}

TEST(EncodedAudioDecoder, AacInM4aFromTheRecordingsOwnWriterDecodes)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("tone.wav"));
    const QString m4a = folder.filePath(QStringLiteral("tone.m4a"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toneWav(2.0, 0.5));
    // Closing flushes QFile's buffer, so the compressor finds the whole tone when it opens the
    // path.
    file.close();
    AudioCompressor::compress(wav, m4a, 48000);
    QFile encoded(m4a);
    ASSERT_TRUE(encoded.open(QIODevice::ReadOnly));
    const auto audio = EncodedAudioDecoder::decode(encoded.readAll());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 16000U);
    EXPECT_EQ(audio->channels, 1U);
    // The encoder's priming adds a few tens of milliseconds.
    EXPECT_NEAR(audio->duration(), 2.0, 0.1);
    // A sine's RMS is its amplitude over the square root of two, here about 0.354.
    EXPECT_NEAR(middleRms(*audio), 0.5 / std::sqrt(2.0), 0.03);
}

TEST(EncodedAudioDecoder, ACutFileDecodesWhatItHoldsAndNonAudioDecodesToNothing)
{
    const QByteArray whole = toneWav(1.0, 0.5);
    // After the 44 header bytes, 8000 bytes are 4000 16-bit samples, 0.25 s at 16 kHz, though the
    // header was written for a full second.
    const auto cut = EncodedAudioDecoder::decode(whole.left(44 + 8000));
    ASSERT_TRUE(cut);
    EXPECT_NEAR(cut->duration(), 0.25, 0.01);

    // The 30-byte piece stops inside the header, and the 44-byte one has a header but no samples.
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("not audio at all, just text", 27), whole.left(30), whole.left(44) })
        EXPECT_FALSE(EncodedAudioDecoder::decode(bytes)) << bytes.size();
}

} // namespace
