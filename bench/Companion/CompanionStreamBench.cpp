// A 1 MB answer streamed through the chat panel as 50,000 token events, from
// the fake service (on a thread of its own, so that its writes are not
// counted) over HTTP through the client's event-stream reader into the
// panel, which follows the end as the text grows; beside it, the same
// text appended to a bare QPlainTextEdit that follows its end, one insert for
// each group the fake sends (about 16 KiB of frames each) with one turn of
// the event loop after each group. Both offscreen, same size. The first
// figure is the thread's CPU time for the whole answer; the second is the
// longest turn of the event loop while the answer streams (what Stop and the
// composer wait for at most, in CPU time too), beside the bare edit's longest
// turn, one group's insert and the turn after it. A frame at 60 Hz is about
// 16 ms: a longer turn is a dropped frame.
#include "Audio/TTSProvider.h"
#include "Client/APIClient.h"
#include "Companion/CompanionPresenter.h"
#include "Companion/CompanionView.h"
#include "Companion/StreamingTextView.h"
#include "Foundation/Defaults.h"
#include "support/BenchFigure.h"
#include "support/FakeService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using Clock = vell::bench::ThreadCpuClock;
using vell::test::FakeResponse;
using vell::test::FakeService;

constexpr int kTokens = 50000;
constexpr int kTokenBytes = 20; // 50,000 × 20 = 1,000,000 bytes of answer
constexpr qsizetype kGroupBytes = 16384;

QByteArray tokenText(int i)
{
    QByteArray text = QByteArray::number(i);
    text += ' ';
    text += QByteArray(kTokenBytes - text.size() - 1, 'w');
    text += i % 40 == 39 ? '\n' : ' ';
    return text;
}

// The pieces, and the event-stream body cut into groups of whole frames.
struct Answer {
    std::vector<QByteArray> pieces;
    std::vector<std::vector<QByteArray>> groups; // pieces per group
    std::vector<QByteArray> chunks; // the frames of each group
};

const Answer& answer()
{
    static const Answer built = [] {
        Answer a;
        QByteArray chunk;
        std::vector<QByteArray> group;
        for (int i = 0; i < kTokens; ++i) {
            QByteArray piece = tokenText(i);
            QByteArray escaped = piece;
            escaped.replace("\n", "\\n");
            chunk += "event: token\ndata: {\"text\":\"" + escaped + "\"}\n\n";
            group.push_back(piece);
            a.pieces.push_back(std::move(piece));
            if (chunk.size() >= kGroupBytes || i == kTokens - 1) {
                a.chunks.push_back(std::exchange(chunk, {}));
                a.groups.push_back(std::exchange(group, {}));
            }
        }
        return a;
    }();
    return built;
}

class SilentTTS final : public vell::TTSProvider {
public:
    QCoro::Task<void> speak(QString) override { co_return; }
    void stop() override { }
};

class NoPresenter final : public vell::CompanionPresenter {
public:
    void showSheet(QDialog*) override { }
    void hideSheet(QDialog*) override { }
    void confirmDelete(QWidget*, const QString&, const QString&, const QString&, const QString&,
        std::function<void(bool)> answer) override
    {
        answer(false);
    }
};

// Spins the event loop until `done` holds; returns the longest single turn
// of the loop seen meanwhile, in milliseconds of this thread's CPU time.
double spinUntil(const std::function<bool()>& done)
{
    auto lastTick = Clock::now();
    double longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return longest;
}

// The fake service on a thread of its own: what it does to send the answer
// (all of its frames written at once) is no part of the panel's turns.
class FakeServiceThread {
public:
    FakeServiceThread()
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        run([this] { m_fake = std::make_unique<FakeService>(); });
    }
    ~FakeServiceThread()
    {
        run([this] { m_fake.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `fn` on the service's thread and waits for it.
    void run(const std::function<void()>& fn) { QMetaObject::invokeMethod(&m_home, fn, Qt::BlockingQueuedConnection); }
    FakeService& fake() { return *m_fake; }

private:
    QThread m_thread;
    QObject m_home;
    std::unique_ptr<FakeService> m_fake;
};

struct PanelRun {
    double seconds = 0;
    double longestTurnMs = 0;
};

PanelRun streamThroughPanel()
{
    const Answer& a = answer();
    // The service answers from its thread while this one counts.
    std::atomic<int> answered = 0;
    FakeServiceThread service;
    QUrl baseUrl;
    service.run([&] {
        FakeService& fake = service.fake();
        fake.setKeepsRequests(false);
        fake.on("GET", "/api/companion/chats/c1")
            .reply(200,
                R"({"id":"c1","created_at":"2025-03-01T11:00:00Z","updated_at":"2025-03-01T11:00:00Z","messages":[]})");
        // Held open after the last token: the run ends once the panel shows it.
        FakeResponse stream = FakeResponse::eventStream(a.chunks);
        stream.chunks.push_back(
            { "event: done\ndata: {\"message_id\":\"m\",\"model\":\"x\",\"latency_ms\":1}\n\n", 600000 });
        fake.on("POST", "/api/companion/chats/c1/messages").reply(stream);
        QObject::connect(
            &fake, &FakeService::answered, &fake, [&] { ++answered; }, Qt::DirectConnection);
        baseUrl = fake.baseUrl();
    });
    vell::APIClient client(baseUrl, QStringLiteral("tok"));
    QTemporaryDir settings;
    vell::Defaults defaults(settings.filePath(QStringLiteral("d.conf")), QStringList());
    vell::CompanionView::Services services;
    services.speech = std::make_shared<SilentTTS>();
    services.presenter = std::make_shared<NoPresenter>();
    services.defaults = &defaults;
    vell::CompanionView view(&client, {}, QStringLiteral("c1"), false, nullptr, services);
    view.resize(900, 700);
    view.show();
    // The open thread's load first, so that it is not measured.
    spinUntil([&] { return answered > 0; });
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 200; });
    view.setInput(QStringLiteral("write a long answer"));
    view.flushUpdates();

    const auto start = Clock::now();
    bool shown = false;
    // Done once the panel's text view shows the whole answer (the panel may
    // take the events faster than it lays their text out).
    const auto* text = view.findChild<vell::StreamingTextView*>();
    QObject::connect(&view, &vell::CompanionView::updated,
        [&] { shown = text && text->streamTextSize() == qsizetype(kTokens) * kTokenBytes; });
    [[maybe_unused]] auto sending = view.send();
    PanelRun run;
    run.longestTurnMs = spinUntil([&] { return shown; });
    // The turn that paints the last of it, as the reference's last turn does.
    QCoreApplication::processEvents();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    view.stop();
    return run;
}

struct BareRun {
    double seconds = 0;
    double longestTurnMs = 0;
};

BareRun appendToPlainTextEdit()
{
    const Answer& a = answer();
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(900, 700);
    edit.show();
    QCoreApplication::processEvents();
    BareRun run;
    const auto start = Clock::now();
    for (const auto& group : a.groups) {
        const auto turnStart = Clock::now();
        // What a lean panel would do with one network chunk: its pieces
        // appended as one text, then one turn of the event loop.
        QByteArray joined;
        for (const QByteArray& piece : group)
            joined += piece;
        // With the cursor at the end, the edit follows it.
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(QString::fromUtf8(joined));
        QCoreApplication::processEvents();
        run.longestTurnMs
            = std::max(run.longestTurnMs, std::chrono::duration<double, std::milli>(Clock::now() - turnStart).count());
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

void BM_CompanionStream_1MBIn50000Tokens(benchmark::State& state)
{
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const PanelRun panel = streamThroughPanel();
        const BareRun bare = appendToPlainTextEdit();
        ours += panel.seconds;
        reference += bare.seconds;
    }
    const double n = double(state.iterations());
    vell::bench::reportFigure(state, ours / n * 1e3, reference / n * 1e3, "ms CPU",
        "bare QPlainTextEdit appending each 16 KiB group", vell::bench::Better::lower);
}
BENCHMARK(BM_CompanionStream_1MBIn50000Tokens)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompanionStream_LongestTurn(benchmark::State& state)
{
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const PanelRun panel = streamThroughPanel();
        const BareRun bare = appendToPlainTextEdit();
        ours = std::max(ours, panel.longestTurnMs);
        reference = std::max(reference, bare.longestTurnMs);
    }
    vell::bench::reportFigure(state, ours, reference, "ms CPU longest turn",
        "bare QPlainTextEdit, one 16 KiB group and its turn", vell::bench::Better::lower);
    // The goal is a turn within one frame: as a ratio to this run's
    // reference, so that the summary marks it met exactly when ours is.
    constexpr double frameMs = 1000.0 / 60.0;
    state.counters["frame_ms"] = frameMs;
    if (reference > 0)
        vell::bench::setGoal(state, frameMs / reference);
}
BENCHMARK(BM_CompanionStream_LongestTurn)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
