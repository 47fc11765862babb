// Opening the detail page of a recording with 5,000 transcript segments,
// offscreen: the detail copied into a new view model, the page built from it,
// shown and painted once (the header, the summary and the first rows of the
// transcript, which the page builds 40 at a time as it scrolls). Beside it,
// what a lean page needs at the least: a bare QListView over a
// QStringListModel of the same 5,000 texts, made from the segments, shown and
// painted at the same size. The page's own reload from the
// service is held back by the fake service, so no request is measured. A
// second figure decodes the detail's JSON beside a bare simdjson parse of it.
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
#include "support/NoRecordingQuestions.h"

#include <QCoreApplication>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = vell::bench::ThreadCpuClock;
using vell::test::FakeGate;
using vell::test::FakeResponse;
using vell::test::FakeService;

constexpr int kSegments = 5000;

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
double bareListOf(const std::vector<vell::Segment>& segments)
{
    const auto start = Clock::now();
    QStringList texts;
    texts.reserve(qsizetype(segments.size()));
    for (const vell::Segment& segment : segments)
        texts.push_back(QString::fromStdString(segment.speaker.value_or(std::string())) + QStringLiteral(": ")
            + QString::fromStdString(segment.content));
    QStringListModel model(std::move(texts));
    QListView list;
    // Rows of their own height, laid out a batch at a time as Qt does for
    // long lists: the first paint waits for the first batch only.
    list.setWordWrap(true);
    list.setLayoutMode(QListView::Batched);
    list.setModel(&model);
    list.resize(1000, 700);
    list.show();
    QCoreApplication::sendPostedEvents();
    list.repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_RecordingDetail_Open5000Segments(benchmark::State& state)
{
    const vell::RecordingDetail source = vell::json::decode<vell::RecordingDetail>(detailJson());
    if (source.segments.size() != std::size_t(kSegments)) {
        state.SkipWithError("the detail did not decode with its segments");
        return;
    }
    FakeService fake;
    fake.setKeepsRequests(false);
    // The reload the page starts when shown waits for ever.
    auto never = std::make_shared<FakeGate>();
    fake.on("GET", "/api/recordings/r1")
        .reply(FakeResponse::json(200, QByteArray::fromStdString(detailJson())).after(never));
    vell::APIClient client(fake.baseUrl(), QStringLiteral("token"));
    NoDetailQuestions detailQuestions;
    vell::bench::NoRecordingQuestions recordingQuestions;
    vell::PendingRecordingNotifier notifier;
    vell::RecordingDetailViewModel::BackupReader noBackups { [](const QString&) {
                                                                return std::optional<vell::RecordingBackupManifest>();
                                                            },
        [](const QString&) { return std::vector<vell::LiveTranscriptSegment>(); } };
    auto noPlayer = [](QByteArray) -> QCoro::Task<std::unique_ptr<vell::SummaryAudioPlaying>> {
        co_return std::unique_ptr<vell::SummaryAudioPlaying>();
    };
    vell::RecordingDetailView::Environment environment { client, vell::LanguageManager::shared(), detailQuestions,
        recordingQuestions, vell::Clock::system(), notifier };

    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto model
            = std::make_unique<vell::RecordingDetailViewModel>(source, noPlayer, vell::Clock::system(), noBackups);
        vell::RecordingDetailView page(QStringLiteral("r1"), vell::RecordingDetailView::Mode::active, {}, environment,
            std::nullopt, std::move(model));
        page.resize(1000, 700);
        page.show();
        QCoreApplication::sendPostedEvents();
        page.repaint();
        const auto painted = Clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        reference.push_back(bareListOf(source.segments));
        state.counters["segments"] = double(page.viewModel().recordingDetail()->segments.size());
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms CPU",
        "bare QListView of the same 5,000 texts, shown and painted", vell::bench::Better::lower,
        vell::bench::spreadOf(ours));
    vell::bench::setGoal(state, 3.0);
}
BENCHMARK(BM_RecordingDetail_Open5000Segments)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecordingDetail_Decode5000Segments(benchmark::State& state)
{
    vell::bench::decodeAgainstBareParse<vell::RecordingDetail>(state, detailJson());
}
BENCHMARK(BM_RecordingDetail_Decode5000Segments)->Unit(benchmark::kMillisecond);

} // namespace
