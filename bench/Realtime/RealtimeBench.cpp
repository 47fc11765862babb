// The two roads of realtime transcription, each beside a reference measured
// in the same run:
// - provider messages handled by the dictation's provider session (receive
//   loop, strict read, results turned into events taken as they come),
//   beside a bare simdjson parse of the same messages;
// - the latency from a capture buffer's push (on a thread of its own, as the
//   audio server's) to its audio arriving at the provider on loopback, through
//   the dictation session, the provider session and its socket, beside the
//   same buffers converted and sent straight through one QWebSocket.
#include "Audio/PCM16.h"
#include "Realtime/DictationSession.h"
#include "Realtime/ProviderBackedRealtimeSession.h"
#include "Realtime/RealtimeTestSupport.h"
#include "Realtime/WebSocketTransportError.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/FakeRealtimeProvider.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <simdjson.h>
#include <thread>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;

namespace {

using CpuClock = bench::ThreadCpuClock;

RealtimeTranscriptionSessionConfig configFor(const QUrl& url)
{
    return test::sessionConfigFor(url, "bench-token");
}

// --- Results handled per second

// Provider messages as a dictation hears them: three interim results, then
// the final one, each with ten words and their speakers.
std::vector<QByteArray> providerMessages(int count)
{
    std::vector<QByteArray> messages;
    messages.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        QString words = QStringLiteral("[");
        QString text;
        for (int w = 0; w < 10; ++w) {
            const double start = i * 0.5 + w * 0.05;
            words += QStringLiteral(R"(%1{"word":"word%2","start":%3,"end":%4,"confidence":0.98,"speaker":%5})")
                         .arg(w ? u"," : u"", QString::number(i * 10 + w), QString::number(start),
                             QString::number(start + 0.05), QString::number(w % 2));
            text += (w ? QStringLiteral(" word") : QStringLiteral("word")) + QString::number(i * 10 + w);
        }
        words += QLatin1Char(']');
        messages.push_back(FakeRealtimeProvider::resultJson(text, i % 4 == 3, false, i * 0.5, 0.5, words));
    }
    return messages;
}

// A socket that has every message waiting and then reports the peer's close.
// Before each frame it lets the consumer take the events so far, as the
// dictation takes them while a session runs (the frames come in one burst
// here, so otherwise every event of the run would wait in the stream).
class ReplayTransport final : public WebSocketTransport {
public:
    ReplayTransport(const std::vector<QByteArray>& messages, const std::function<void()>& beforeFrame)
        : m_messages(messages)
        , m_beforeFrame(beforeFrame)
    {
    }
    void open(const QUrl&, const QByteArray&, Clock::Duration, Clock&) override { Q_EMIT connected(); }
    QCoro::Task<void> sendText(QByteArray) override { co_return; }
    QCoro::Task<void> sendBinary(QByteArray) override { co_return; }
    QCoro::Task<WebSocketFrame> receive() override
    {
        if (m_beforeFrame)
            m_beforeFrame();
        if (m_next >= m_messages.size())
            throw WebSocketTransportError(WebSocketTransportError::Kind::closed, QStringLiteral("closed"), 1000);
        co_return WebSocketFrame { false, m_messages[m_next++] };
    }
    void cancel(int) override { }

private:
    const std::vector<QByteArray>& m_messages;
    const std::function<void()>& m_beforeFrame;
    std::size_t m_next = 0;
};

// One session hears every message; returns the segments it committed.
std::size_t handleMessages(const std::vector<QByteArray>& messages)
{
    std::function<void()> takeEvents;
    RealtimeEnvironment environment;
    environment.transports
        = [&messages, &takeEvents] { return std::make_shared<ReplayTransport>(messages, takeEvents); };
    ProviderBackedRealtimeSession session(
        configFor(QUrl(QStringLiteral("ws://127.0.0.1:9/v1/listen"))), {}, environment);
    auto events = session.events();
    std::size_t taken = 0;
    takeEvents = [&events, &taken] {
        while (events.tryNext())
            ++taken;
    };
    test::awaitTask(session.connect());
    takeEvents();
    benchmark::DoNotOptimize(taken);
    return session.collectedSegments().size();
}

std::size_t parseMessages(const std::vector<std::string>& padded, simdjson::dom::parser& parser)
{
    std::size_t parsed = 0;
    for (const std::string& message : padded) {
        simdjson::dom::element root;
        if (parser.parse(message.data(), message.size() - simdjson::SIMDJSON_PADDING, false).get(root)
            == simdjson::SUCCESS)
            ++parsed;
    }
    return parsed;
}

void BM_ProviderResultsHandled(benchmark::State& state)
{
    constexpr int count = 4000;
    const std::vector<QByteArray> messages = providerMessages(count);
    std::vector<std::string> padded;
    for (const QByteArray& message : messages)
        padded.push_back(message.toStdString() + std::string(simdjson::SIMDJSON_PADDING, '\0'));
    simdjson::dom::parser parser;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = CpuClock::now();
        if (handleMessages(messages) != count / 4) {
            state.SkipWithError("the session did not commit every final result");
            return;
        }
        ours += std::chrono::duration<double>(CpuClock::now() - start).count();
        start = CpuClock::now();
        benchmark::DoNotOptimize(parseMessages(padded, parser));
        reference += std::chrono::duration<double>(CpuClock::now() - start).count();
    }
    const double handled = double(count) * double(state.iterations());
    bench::reportFigure(
        state, handled / ours, handled / reference, "messages/s", "bare simdjson parse", bench::Better::higher);
    bench::setGoal(state, 0.5);
}
BENCHMARK(BM_ProviderResultsHandled)->Unit(benchmark::kMillisecond);

// --- Latency from a capture buffer's push to the provider

// 2048 frames of 48 kHz, the shared engine's tap, come out as 683 frames of
// 16 kHz mono; the producer pushes them twice as fast as real time.
constexpr std::uint32_t kBufferFrames = 683;
constexpr int kBuffers = 200;
constexpr auto kPushInterval = std::chrono::microseconds(21340);

using Steady = std::chrono::steady_clock;

struct LatencyRun {
    std::vector<Steady::time_point> pushed; // by buffer
    std::vector<Steady::time_point> arrived; // by buffer
    std::mutex mutex;
    qsizetype receivedBytes = 0;
    std::size_t nextArrival = 0;
    QEventLoop loop; // runs while the buffers travel, as the application's does

    LatencyRun()
        : pushed(kBuffers)
        , arrived(kBuffers)
    {
    }

    // Audio the provider received: every buffer it completes has arrived.
    void received(qsizetype bytes)
    {
        const auto now = Steady::now();
        receivedBytes += bytes;
        while (nextArrival < std::size_t(kBuffers)
            && receivedBytes >= qsizetype(nextArrival + 1) * qsizetype(kBufferFrames) * 2)
            arrived[nextArrival++] = now;
        if (complete())
            loop.quit();
    }
    bool complete() const { return nextArrival == std::size_t(kBuffers); }

    std::vector<double> milliseconds()
    {
        std::vector<double> out;
        std::lock_guard lock(mutex);
        for (int i = 0; i < kBuffers; ++i)
            out.push_back(
                std::chrono::duration<double, std::milli>(arrived[std::size_t(i)] - pushed[std::size_t(i)]).count());
        return out;
    }
};

PCMBuffer sineBuffer(int index)
{
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), kBufferFrames);
    buffer.setFrameLength(kBufferFrames);
    float* data = buffer.floatChannelData(0);
    for (std::uint32_t f = 0; f < kBufferFrames; ++f)
        data[f] = float(
            0.5 * std::sin(2 * std::numbers::pi * 440 * double(std::uint32_t(index) * kBufferFrames + f) / 16000.0));
    return buffer;
}

// Pushes the buffers from a thread of its own at the capture's pace.
std::thread startProducer(AudioBufferContinuation input, LatencyRun& run, const std::vector<PCMBuffer>& buffers)
{
    return std::thread([input, &run, &buffers] {
        auto next = Steady::now();
        for (int i = 0; i < kBuffers; ++i) {
            std::this_thread::sleep_until(next);
            {
                std::lock_guard lock(run.mutex);
                run.pushed[std::size_t(i)] = Steady::now();
            }
            input.yield(buffers[std::size_t(i)]);
            next += kPushInterval;
        }
    });
}

bool waitFor(LatencyRun& run)
{
    QTimer::singleShot(20000, &run.loop, [&run] { run.loop.quit(); });
    if (!run.complete())
        run.loop.exec();
    return run.complete();
}

// Through a lease, the dictation session and the provider session.
std::optional<std::vector<double>> ourLatencies(const std::vector<PCMBuffer>& buffers)
{
    FakeRealtimeProvider provider;
    LatencyRun run;
    provider.onAudio = [&run](int, const QByteArray& frame) { run.received(frame.size()); };
    auto session = std::make_shared<ProviderBackedRealtimeSession>(configFor(provider.url()), QStringList {});
    auto [stream, input] = makeAudioBufferStream();
    AudioEngineHost::Lease lease { Uuid::random(), {}, std::move(stream), std::nullopt,
        *AudioFormat::planarFloat(16000, 1) };
    DictationSession dictation(session, std::move(lease));
    test::awaitTask(dictation.start());
    std::thread producer = startProducer(input, run, buffers);
    const bool complete = waitFor(run);
    producer.join();
    input.finish();
    test::awaitTask(dictation.cancel());
    if (!complete)
        return std::nullopt;
    return run.milliseconds();
}

// The reference: each buffer converted and sent straight through QWebSocket.
QCoro::Task<void> sendStraight(AudioBufferStream stream, QWebSocket* socket)
{
    while (auto buffer = co_await stream.next()) {
        if (const auto bytes = pcm16Data(*buffer))
            socket->sendBinaryMessage(*bytes);
    }
}

std::optional<std::vector<double>> referenceLatencies(const std::vector<PCMBuffer>& buffers)
{
    FakeRealtimeProvider provider;
    LatencyRun run;
    provider.onAudio = [&run](int, const QByteArray& frame) { run.received(frame.size()); };
    QWebSocket socket;
    QNetworkRequest request(provider.url());
    request.setRawHeader("Authorization", "Bearer bench-token");
    socket.open(request);
    if (!FakeRealtimeProvider::spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return std::nullopt;
    auto [stream, input] = makeAudioBufferStream();
    auto sender = sendStraight(std::move(stream), &socket);
    std::thread producer = startProducer(input, run, buffers);
    const bool complete = waitFor(run);
    producer.join();
    input.finish();
    socket.close();
    if (!complete)
        return std::nullopt;
    return run.milliseconds();
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::ceil(share * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

void BM_CaptureToSocketLatency(benchmark::State& state)
{
    const double share = double(state.range(0)) / 100.0;
    std::vector<PCMBuffer> buffers;
    for (int i = 0; i < kBuffers; ++i)
        buffers.push_back(sineBuffer(i));
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        const auto mine = ourLatencies(buffers);
        const auto straight = referenceLatencies(buffers);
        if (!mine || !straight) {
            state.SkipWithError("audio did not reach the provider");
            return;
        }
        ours.push_back(percentile(*mine, share));
        reference.push_back(percentile(*straight, share));
    }
    state.counters["buffers"] = kBuffers;
    bench::reportFigure(state, bench::median(ours), bench::median(reference), "ms",
        "the same buffers sent straight through QWebSocket", bench::Better::lower);
}
// The argument is the percentile.
BENCHMARK(BM_CaptureToSocketLatency)->Arg(50)->Arg(99)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
