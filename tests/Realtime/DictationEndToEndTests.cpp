// A dictation from the microphone to the provider with every real part: a
// spoken phrase plays into the test sound server's microphone, the shared
// engine's lease carries it, the dictation session pumps it through the
// provider session to the fake provider on loopback.
#include "Audio/AudioEngineHost.h"
#include "Platform/PulseDeviceBackend.h"
#include "Realtime/DictationSession.h"
#include "Realtime/ProviderBackedRealtimeSession.h"
#include "Realtime/RealtimeTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeRealtimeProvider.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"
#include "support/TonePlayer.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;

namespace {

// The samples of a 16-bit mono WAV file (espeak-ng writes a plain header).
std::vector<float> wavSamples(const QString& path, double* rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return {};
    const auto u32 = [&](qsizetype at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    *rate = u32(24);
    for (qsizetype at = 12; at + 8 <= bytes.size(); at += 8 + qsizetype(u32(at + 4))) {
        if (bytes.mid(at, 4) == "data") {
            const qsizetype size = std::min<qsizetype>(u32(at + 4), bytes.size() - at - 8);
            std::vector<float> samples(std::size_t(size / 2));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto low = std::uint8_t(bytes[at + 8 + qsizetype(2 * i)]);
                const auto high = std::uint8_t(bytes[at + 9 + qsizetype(2 * i)]);
                samples[i] = float(std::int16_t(std::uint16_t(low | high << 8))) / 32768.0F;
            }
            return samples;
        }
    }
    return {};
}

std::vector<float> pcm16Samples(const QByteArray& bytes)
{
    std::vector<float> samples(std::size_t(bytes.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = std::uint8_t(bytes[qsizetype(2 * i)]);
        const auto high = std::uint8_t(bytes[qsizetype(2 * i + 1)]);
        samples[i] = float(std::int16_t(std::uint16_t(low | high << 8))) / 32768.0F;
    }
    return samples;
}

// Seconds from the first to the last sample above the threshold.
double audibleSeconds(const std::vector<float>& samples, double rate, float threshold = 0.02F)
{
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first > last ? 0 : double(last - first + 1) / rate;
}

// Seconds of 10 ms windows whose level is above the threshold: pauses the
// server inserts under load do not count.
double voicedSeconds(const std::vector<float>& samples, double rate, double threshold = 0.02)
{
    const auto window = std::size_t(rate / 100);
    int voiced = 0;
    for (std::size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / double(window)) > threshold)
            ++voiced;
    }
    return voiced / 100.0;
}

} // namespace

TEST(DictationEndToEndTest, ASpokenPhraseReachesTheProviderAsSixteenKilohertzMonoAndComesBackAsTheTranscript)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
        GTEST_SKIP() << "needs the test sound server (scripts/with-test-services)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString speech = test::TonePlayer::writeSpeechWav(folder.path(), QStringLiteral("Remind me to call Anna"));
    ASSERT_FALSE(speech.isEmpty());
    double speechRate = 0;
    const std::vector<float> spoken = wavSamples(speech, &speechRate);
    const double spokenSeconds = voicedSeconds(spoken, speechRate);
    ASSERT_GT(spokenSeconds, 0.5);

    test::LogCapture logs;
    auto crash = test::RecordingCrashBackend::install();
    const QString transcript = QStringLiteral("remind me to call anna");
    FakeRealtimeProvider provider;
    provider.setExpectedToken("e2e-secret-token");
    provider.setFinalizeTranscript(transcript);
    const auto config = test::sessionConfigFor(provider.url(), "e2e-secret-token");

    AudioEngineHost host(std::make_shared<PulseDeviceBackend>());
    test::awaitTask(host.preWarm());
    auto lease = test::awaitTask(host.acquireLease());
    auto session = std::make_shared<ProviderBackedRealtimeSession>(config, QStringList {});
    {
        DictationSession dictation(session, std::move(lease), &host);
        test::awaitTask(dictation.start());
        EXPECT_EQ(dictation.phase().kind, DictationSession::PhaseKind::listening);
        ASSERT_EQ(provider.connections().size(), 1U);
        EXPECT_EQ(provider.connection(0).authorization, "Bearer e2e-secret-token");

        ASSERT_TRUE(test::TonePlayer::play(qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech));
        // Until the provider has heard the phrase and a moment of silence after it.
        ASSERT_TRUE(FakeRealtimeProvider::spinUntil(
            [&] {
                const auto heard = pcm16Samples(provider.connection(0).audio());
                return heard.size() > 8000
                    && std::all_of(heard.end() - 6400, heard.end(), [](float x) { return std::fabs(x) < 0.01F; })
                    && audibleSeconds(heard, 16000) > 0;
            },
            10000));

        const auto outcome = test::awaitTask(dictation.finish(4s));
        EXPECT_EQ(outcome.transcript, transcript);
        ASSERT_EQ(outcome.segments.size(), 1U);
        EXPECT_EQ(dictation.phase().kind, DictationSession::PhaseKind::done);
    }

    // The provider heard the phrase for as long as it is voiced, read as
    // 16 kHz mono 16-bit: another rate or channel layout would change that
    // by a factor of two or three.
    const auto& connection = provider.connection(0);
    const double heardSeconds = voicedSeconds(pcm16Samples(connection.audio()), 16000);
    EXPECT_NEAR(heardSeconds, spokenSeconds, spokenSeconds * 0.15) << "spoken " << spokenSeconds << " s";
    for (const auto& frame : connection.frames) {
        if (frame.binary) {
            EXPECT_GE(frame.data.size(), 640);
            EXPECT_LE(frame.data.size(), 32000);
        }
    }
    // The provider reads what the client sent last on later turns of the
    // loop: the close comes after the frames before it.
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return connection.clientCloseCode.has_value(); }));
    EXPECT_EQ(*connection.clientCloseCode, 1000);
    const auto texts = connection.textFrames();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.front(), R"({"type":"Finalize"})");
    EXPECT_EQ(texts.back(), R"({"type":"CloseStream"})");

    // The lease went back to the engine, which hands out the next one.
    auto next = test::awaitTask(host.acquireLease());
    EXPECT_FALSE(next.preRoll.empty());
    test::awaitTask(host.shutdown());

    // Neither the log nor the breadcrumbs hold the token, the minted URL or
    // the words.
    QString reported = logs.text();
    for (const CrashBreadcrumb& breadcrumb : crash->breadcrumbs()) {
        reported += breadcrumb.message + QLatin1Char('\n');
        if (breadcrumb.data)
            reported += QString::fromUtf8(QJsonDocument::fromVariant(*breadcrumb.data).toJson()) + QLatin1Char('\n');
    }
    EXPECT_FALSE(reported.isEmpty());
    for (const QString& secret : { QStringLiteral("e2e-secret-token"), QStringLiteral("/v1/listen"),
             QString::number(provider.port()), transcript, QStringLiteral("call anna") })
        EXPECT_FALSE(reported.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
}
