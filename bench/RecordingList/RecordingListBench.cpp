// 5,000 recordings in the recording list: the list is opened (made, given its
// rows, shown, its posted layout and first paint let run, and painted), then
// given updates and painted again: one where every update shows new titles,
// one where one recording's title changes, and one where nothing shown
// changed. Beside each, a bare QListView of uniform rows over a
// QStringListModel of the same titles, shown and painted the same way, whose
// model takes each update's titles (only those that differ). The figures are
// the thread's CPU time (offscreen).
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingListView.h"
#include "Recording/RecordingViewPresenter.h"
#include "support/BenchFigure.h"
#include "support/NoRecordingQuestions.h"

#include <QCoreApplication>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = vell::bench::ThreadCpuClock;
// The names of the benchmarks and the reference's label spell this number out, and `runUpdates`
// renames row 2500, so a change here has to reach those too.
constexpr int kRows = 5000;
// Each benchmark is registered for a single iteration, so its median and spread come from these
// rounds. The count is even so that an update run ends on the content it started with.
constexpr int kRounds = 10;
const QSize kSize(420, 800);

// Everything but the title depends on the row number alone, so two contents made with different
// prefixes differ only in their titles.
vell::RecordingListView::Content makeContent(const char* titlePrefix)
{
    vell::RecordingListView::Content content;
    content.recordings.reserve(kRows);
    const vell::RecordingStatus statuses[] = { vell::RecordingStatus::ready, vell::RecordingStatus::processing,
        vell::RecordingStatus::uploading, vell::RecordingStatus::failed, vell::RecordingStatus::pendingUpload };
    const auto start = std::chrono::sys_days(std::chrono::year(2025) / 1 / 31);
    for (int i = 0; i < kRows; ++i) {
        vell::Recording recording;
        recording.id = "rec-" + std::to_string(i);
        recording.title = std::string(titlePrefix) + " " + std::to_string(i);
        recording.status = statuses[i % 5];
        if (recording.status == vell::RecordingStatus::failed)
            recording.failureMessage = "The audio could not be processed.";
        recording.durationSeconds = 30 + i * 7;
        // Row 0 is the newest, at midnight, and each row after it is 37 minutes older: row 39 lies
        // 1,443 minutes back, at 23:57 on 29 January. The rows therefore spread over about 128
        // days.
        recording.createdAt = vell::Timestamp(start - std::chrono::minutes(i * 37));
        content.recordings.push_back(std::move(recording));
    }
    // Marks 100 rows, rec-0, rec-50 and so on to rec-4950. The ids must be spelled as in the loop
    // above to match a recording. As 50 is a multiple of the five statuses, each marked row is a
    // ready one.
    for (int i = 0; i < kRows; i += 50)
        content.localRecoveryRecordingIDs.insert(QStringLiteral("rec-%1").arg(i));
    return content;
}

// A recording without a title gives an empty string instead of being skipped, so position i here
// stays row i of the content.
QStringList titlesOf(const vell::RecordingListView::Content& content)
{
    QStringList titles;
    titles.reserve(int(content.recordings.size()));
    for (const vell::Recording& recording : content.recordings)
        titles << QString::fromStdString(recording.title.value_or(std::string()));
    return titles;
}

// The reference: a bare list of the titles that takes each update's titles
// into its model (only those that differ) and is painted.
class BareList {
public:
    explicit BareList(const QStringList& titles)
        : m_model(titles)
    {
        m_view.setModel(&m_model);
        // The leanest bare list: one row's size stands for all.
        m_view.setUniformItemSizes(true);
        m_view.resize(kSize);
        m_view.show();
        // Showing posts events that only the event loop delivers; they are let through here so
        // that the repaint works on a view already laid out.
        QCoreApplication::processEvents();
        m_view.repaint();
    }

    // Rows are matched by position and none are added or removed, so `titles` must have as many
    // entries as the list was made with.
    void update(const QStringList& titles)
    {
        for (int i = 0; i < titles.size(); ++i) {
            const QModelIndex index = m_model.index(i);
            if (index.data().toString() != titles[i])
                m_model.setData(index, titles[i]);
        }
        m_view.repaint();
    }

private:
    // Declared before the view, so it is destroyed after it and the view never outlives its model.
    QStringListModel m_model;
    QListView m_view;
};

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two vectors are paired by index, so each round must add one figure to both. The ratios are
// taken round by round for the spread, while the reported figures are medians, turned from seconds
// into milliseconds (0.012 becomes 12). A reference of zero gives a ratio of 0 rather than a
// division by zero.
void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& reference)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(reference[i] > 0 ? ours[i] / reference[i] : 0);
    vell::bench::reportFigure(state, vell::bench::median(ours) * 1e3, vell::bench::median(reference) * 1e3, "ms CPU",
        "bare QListView of uniform rows over a QStringListModel of the same 5,000 titles, painted",
        vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    vell::bench::setGoal(state, 3.0);
}

void BM_RecordingList_5000Opened(benchmark::State& state)
{
    // The rows' dates and labels in English, whatever the machine's locale.
    vell::LanguageManager::shared().setLanguage(vell::SupportedLanguage::english);
    const vell::RecordingListView::Content content = makeContent("Weekly sync");
    const QStringList titles = titlesOf(content);
    vell::bench::NoRecordingQuestions presenter;
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            {
                auto list = std::make_unique<vell::RecordingListView>(vell::LanguageManager::shared(), presenter);
                list->setContent(content);
                list->setSelectedRecordingIds({ QStringLiteral("rec-4") });
                list->resize(kSize);
                list->show();
                QCoreApplication::processEvents();
                list->repaint();
                // Taken while the list is still alive, so its destruction is not in the figure;
                // the clock is started again only after the scope has closed.
                ours.push_back(seconds(start));
            }
            start = Clock::now();
            {
                BareList bare(titles);
                // The constructor does all the opening work, painting included, so timing it alone
                // is enough.
                reference.push_back(seconds(start));
            }
        }
    }
    report(state, ours, reference);
}
BENCHMARK(BM_RecordingList_5000Opened)->Unit(benchmark::kMillisecond)->Iterations(1);

enum class Change { everyTitle, oneTitle, nothing };

// Both lists are kept for the whole run and start on `second`. Changing runs alternate between
// `first` and `second`, while `Change::nothing` sends `second` every time. Contents and titles are
// built before any timing.
void runUpdates(benchmark::State& state, Change change)
{
    vell::LanguageManager::shared().setLanguage(vell::SupportedLanguage::english);
    const vell::RecordingListView::Content second = makeContent("Planning");
    vell::RecordingListView::Content first = makeContent("Weekly sync");
    if (change == Change::oneTitle) {
        // Starting from a copy leaves row 2500 as the only difference, "Planning, renamed" against
        // "Planning 2500".
        first = second;
        first.recordings[2500].title = "Planning, renamed";
    }
    const QStringList firstTitles = titlesOf(first);
    const QStringList secondTitles = titlesOf(second);
    vell::bench::NoRecordingQuestions presenter;
    vell::RecordingListView list(vell::LanguageManager::shared(), presenter);
    list.setContent(second);
    list.resize(kSize);
    list.show();
    list.repaint();
    // Its constructor runs the event loop, which also delivers what showing `list` posted, before
    // the first timed round.
    BareList bare(secondTitles);
    const QSet<QString> selection { QStringLiteral("rec-4") };
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Even rounds send `first`, and since the lists begin on `second`, round 0 is already
            // a real change.
            const bool useFirst = change != Change::nothing && round % 2 == 0;
            auto start = Clock::now();
            list.setContent(useFirst ? first : second);
            list.setSelectedRecordingIds(selection);
            // Paints at once, inside the timed span; an ordinary update request would wait for the
            // event loop, which this loop does not run.
            list.repaint();
            ours.push_back(seconds(start));
            start = Clock::now();
            bare.update(useFirst ? firstTitles : secondTitles);
            reference.push_back(seconds(start));
        }
    }
    report(state, ours, reference);
}

void BM_RecordingList_5000TitlesChanged(benchmark::State& state)
{
    runUpdates(state, Change::everyTitle);
}
BENCHMARK(BM_RecordingList_5000TitlesChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordingList_5000OneTitleChanged(benchmark::State& state)
{
    runUpdates(state, Change::oneTitle);
}
BENCHMARK(BM_RecordingList_5000OneTitleChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bare list still compares all its titles here, but writes none before it repaints.
void BM_RecordingList_5000NothingChanged(benchmark::State& state)
{
    runUpdates(state, Change::nothing);
}
BENCHMARK(BM_RecordingList_5000NothingChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
