// Opening the detail page of a recording with 5,000 transcript segments,
// offscreen: the detail copied into a new view model, the page built from it,
// shown and painted once (the header, the summary and the first rows of the
// transcript, which the page lays out a batch at a time). Beside it,
// what a lean page needs at the least: a bare QListView over a
// QStringListModel of the same 5,000 texts, made from the segments, shown and
// painted at the same size. The page's own reload from the
// service is held back by the fake service, so no request is measured. A
// second figure scrolls the open page through its transcript beside the bare
// list scrolled by the same steps, and a third decodes the detail's JSON
// beside a bare simdjson parse of it.
#include "Backup/PendingRecordingNotifier.h"
#include "Client/APIClient.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/RecordingDetailPresenter.h"
#include "Library/RecordingDetailView.h"
#include "Library/RecordingDetailViewModel.h"
#include "Models/RecordingDetail.h"
#include "Recording/RecordingViewPresenter.h"
#include "support/BenchFigure.h"
#include "support/DecodeAgainstParse.h"
#include "support/FakeService.h"
#include "support/HeldRecordingBackups.h"
#include "support/NoRecordingQuestions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = vell::bench::ThreadCpuClock;
using vell::test::FakeGate;
using vell::test::FakeResponse;
using vell::test::FakeService;

constexpr int kSegments = 5000;
// Scrolling: this many steps of this many pixels, each painted.
constexpr int kScrollSteps = 200;
constexpr int kScrollStep = 120;

// A ready meeting of 5,000 lines by three speakers, with a summary.
const std::string& detailJson()
{
    static const std::string json = [] {
        std::string text = R"({"id":"r1","title":"Quarterly review","type":"meeting","status":"ready",)"
                           R"("created_at":"2025-01-31T09:30:00Z","duration_seconds":15000,"language":"en",)"
                           R"("summary":{"summary":"The quarter in review.","key_points":["Revenue","Hiring"],)"
                           R"("topics":["Budget"]},"segments":[)";
        for (int i = 0; i < kSegments; ++i) {
            if (i)
                text += ',';
            const std::string n = std::to_string(i);
            text += R"({"id":"s)" + n + R"(","speaker":"Speaker )" + std::to_string(i % 3) + R"(","content":"Line )" + n
                + R"( of the meeting, where the team talks about the plan for the next weeks.",)" + R"("start_ms":)"
                + std::to_string(i * 3000) + R"(,"end_ms":)" + std::to_string(i * 3000 + 2800)
                + R"(,"confidence":0.93})";
        }
        return text + "]}";
    }();
    return json;
}

class NoDetailQuestions final : public vell::RecordingDetailPresenter {
public:
    QCoro::Task<bool> confirmDelete(QWidget*, bool) override { co_return false; }
    QCoro::Task<std::optional<QString>> chooseExportFile(QWidget*, QString, QString) override
    {
        co_return std::nullopt;
    }
    void showShareMenu(QWidget*, QUrl) override { }
    void copyText(const QString&) override { }
};

// The reference: the segments' speakers and texts into a string list model,
// shown by a bare word-wrapping list view in batched layout, painted once; in milliseconds of
// this thread's CPU time.
QStringList bareTextsOf(const std::vector<vell::Segment>& segments)
{
    QStringList texts;
    texts.reserve(qsizetype(segments.size()));
    for (const vell::Segment& segment : segments)
        texts.push_back(QString::fromStdString(segment.speaker.value_or(std::string())) + QStringLiteral(": ")
            + QString::fromStdString(segment.content));
    return texts;
}

// Rows of their own height, laid out a batch at a time as Qt does for long
// lists: the first paint waits for the first batch only.
void setUpBareList(QListView& list, QStringListModel& model)
{
    list.setWordWrap(true);
    list.setLayoutMode(QListView::Batched);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setModel(&model);
    list.resize(1000, 700);
}

// Lets the batched layout of a list run to its end: its scroll range stops
// growing.
void settle(QScrollBar& bar)
{
    QElapsedTimer waited;
    waited.start();
    int still = 0;
    int last = -1;
    while (still < 200 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        still = bar.maximum() == last ? still + 1 : 0;
        last = bar.maximum();
    }
}

// Scrolls by the steps, painting each; in milliseconds of this thread's CPU.
double scrollThrough(QScrollBar& bar, QWidget& painted)
{
    bar.setValue(0);
    painted.repaint();
    const auto start = Clock::now();
    for (int step = 1; step <= kScrollSteps; ++step) {
        bar.setValue(step * kScrollStep);
        painted.repaint();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double bareListOf(const std::vector<vell::Segment>& segments)
{
    const auto start = Clock::now();
    QStringListModel model(bareTextsOf(segments));
    QListView list;
    setUpBareList(list, model);
    list.show();
    QCoreApplication::sendPostedEvents();
    list.repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a detail page needs around it: the fake service, whose reload the
// page starts when shown waits for ever, and the page's questions answered
// with no.
struct PageSetting {
    FakeService fake;
    std::shared_ptr<FakeGate> never = std::make_shared<FakeGate>();
    std::unique_ptr<vell::APIClient> client;
    NoDetailQuestions detailQuestions;
    vell::bench::NoRecordingQuestions recordingQuestions;
    vell::PendingRecordingNotifier notifier;
    vell::test::HeldRecordingBackups noBackups;
    std::optional<vell::RecordingDetailView::Environment> environment;

    PageSetting()
    {
        fake.setKeepsRequests(false);
        fake.on("GET", "/api/recordings/r1")
            .reply(FakeResponse::json(200, QByteArray::fromStdString(detailJson())).after(never));
        client = std::make_unique<vell::APIClient>(fake.baseUrl(), QStringLiteral("token"));
        environment.emplace(vell::RecordingDetailView::Environment { *client, vell::LanguageManager::shared(),
            detailQuestions, recordingQuestions, vell::Clock::system(), notifier, noBackups });
    }

    std::unique_ptr<vell::RecordingDetailView> open(const vell::RecordingDetail& source)
    {
        auto noPlayer = [](QByteArray) -> QCoro::Task<std::unique_ptr<vell::SummaryAudioPlaying>> {
            co_return std::unique_ptr<vell::SummaryAudioPlaying>();
        };
        auto model
            = std::make_unique<vell::RecordingDetailViewModel>(source, noPlayer, vell::Clock::system(), noBackups);
        auto page
            = std::make_unique<vell::RecordingDetailView>(QStringLiteral("r1"), vell::RecordingDetailView::Mode::active,
                std::vector<vell::Folder> {}, *environment, std::nullopt, std::move(model));
        page->resize(1000, 700);
        page->show();
        QCoreApplication::sendPostedEvents();
        page->repaint();
        return page;
    }
};

std::optional<vell::RecordingDetail> decodedSource(benchmark::State& state)
{
    vell::RecordingDetail source = vell::json::decode<vell::RecordingDetail>(detailJson());
    if (source.segments.size() != std::size_t(kSegments)) {
        vell::bench::skipRepetition(state, "the detail did not decode with its segments");
        return std::nullopt;
    }
    return source;
}

void BM_RecordingDetail_Open5000Segments(benchmark::State& state)
{
    const std::optional<vell::RecordingDetail> source = decodedSource(state);
    if (!source)
        return;
    PageSetting setting;
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto page = setting.open(*source);
        const auto painted = Clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        reference.push_back(bareListOf(source->segments));
        state.counters["segments"] = double(page->viewModel().recordingDetail()->segments.size());
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms CPU",
        "bare QListView of the same 5,000 texts, shown and painted", vell::bench::Better::lower,
        vell::bench::spreadOf(ours));
    vell::bench::setGoal(state, 3.0);
}
BENCHMARK(BM_RecordingDetail_Open5000Segments)->Unit(benchmark::kMillisecond)->Iterations(10);

// The open page scrolled through its transcript, 200 steps of 120 pixels with
// a paint after each, once every row is laid out; beside the bare list of the
// same texts scrolled by the same steps.
void BM_RecordingDetail_Scroll5000Segments(benchmark::State& state)
{
    const std::optional<vell::RecordingDetail> source = decodedSource(state);
    if (!source)
        return;
    PageSetting setting;
    auto page = setting.open(*source);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("recording-detail-content"));
    if (!scroll) {
        vell::bench::skipRepetition(state, "the page has no scrolling body");
        return;
    }
    QScrollBar& pageBar = *scroll->verticalScrollBar();
    settle(pageBar);
    QStringListModel bareModel(bareTextsOf(source->segments));
    QListView bare;
    setUpBareList(bare, bareModel);
    bare.show();
    QCoreApplication::sendPostedEvents();
    settle(*bare.verticalScrollBar());
    if (pageBar.maximum() < kScrollSteps * kScrollStep
        || bare.verticalScrollBar()->maximum() < kScrollSteps * kScrollStep) {
        vell::bench::skipRepetition(state, "a list is shorter than the scrolling");
        return;
    }
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        ours.push_back(scrollThrough(pageBar, *page));
        reference.push_back(scrollThrough(*bare.verticalScrollBar(), bare));
    }
    state.counters["page_height"] = double(pageBar.maximum());
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms CPU",
        "bare QListView of the same 5,000 texts, scrolled by the same steps", vell::bench::Better::lower,
        vell::bench::spreadOf(ours));
    vell::bench::setGoal(state, 3.0);
}
BENCHMARK(BM_RecordingDetail_Scroll5000Segments)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecordingDetail_Decode5000Segments(benchmark::State& state)
{
    vell::bench::decodeAgainstBareParse<vell::RecordingDetail>(state, detailJson());
}
BENCHMARK(BM_RecordingDetail_Decode5000Segments)->Unit(benchmark::kMillisecond);

} // namespace
