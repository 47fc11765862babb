// 5,000 inbox rows through the rows table: each update maps every row to its
// display row (title, metadata with the formatted date and duration, status,
// spoken label), compares the list with the one shown and, when it changed,
// reloads the table's model and applies the selection, then the table is
// painted (offscreen). Beside it, a bare QTableView over a QStandardItemModel
// of the same 5,000 rows (title, source, status), whose items take the
// update's texts, painted the same way. Both figures are the thread's CPU time
// per update: one where every update shows new titles (the table reloads), one
// where nothing shown changed (no reload).
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxRowsTable.h"
#include "support/BenchFigure.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

using Clock = vell::bench::ThreadCpuClock;
constexpr int kRows = 5000;
constexpr int kRounds = 20;

std::vector<vell::InboxRow> makeRows(const char* titlePrefix)
{
    std::vector<vell::InboxRow> rows;
    rows.reserve(kRows);
    const char* kinds[] = { "recording", "item", "chat" };
    const char* statuses[] = { "ready", "processing", "needs_input", "failed", "archived" };
    for (int i = 0; i < kRows; ++i) {
        const QByteArray id = QByteArray::number(i);
        const char* kind = kinds[i % 3];
        QByteArray json = QByteArray(R"({"id":")") + kind + ":" + id + R"(","source_kind":")" + kind
            + R"(","source_id":")" + id + R"(","detail":{"kind":")" + kind + R"(","id":")" + id + R"("},"title":")"
            + titlePrefix + " " + id + R"(","source_label":"x","sublabel":"Agent thread",)"
            + R"("activity_at":"2025-01-31T09:30:00Z","created_at":"2025-01-31T09:30:00Z","status":")" + statuses[i % 5]
            + R"(","duration_seconds":)" + QByteArray::number(i * 7)
            + R"(,"is_starred":false,"is_pinned":false,"is_archived":false,"is_trashed":false})";
        rows.push_back(vell::json::decode<vell::InboxRow>(json));
    }
    return rows;
}

// The reference: a bare table of three text columns that takes each update's
// texts into its items (only those that differ) and is painted once.
class BareTable {
public:
    BareTable()
        : m_model(kRows, 3)
    {
        m_view.setModel(&m_model);
        m_view.resize(480, 800);
        m_view.show();
        QCoreApplication::processEvents();
    }

    void update(const std::vector<vell::InboxRow>& rows)
    {
        for (int i = 0; i < int(rows.size()); ++i) {
            const vell::InboxRow& row = rows[std::size_t(i)];
            setText(i, 0, QString::fromStdString(row.title.value_or(std::string())));
            setText(i, 1, QString::fromStdString(row.sourceLabel));
            setText(i, 2, QString::fromStdString(row.sourceStatus.value_or(std::string())));
        }
        m_view.repaint();
    }

private:
    void setText(int row, int column, const QString& text)
    {
        QStandardItem* item = m_model.item(row, column);
        if (!item)
            m_model.setItem(row, column, new QStandardItem(text));
        else if (item->text() != text)
            item->setText(text);
    }

    QStandardItemModel m_model;
    QTableView m_view;
};

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runTable(benchmark::State& state, bool changeEachUpdate)
{
    // The rows' dates and labels in English, whatever the machine's locale.
    vell::LanguageManager::shared().setLanguage(vell::SupportedLanguage::english);
    const std::vector<vell::InboxRow> first = makeRows("Weekly sync");
    const std::vector<vell::InboxRow> second = makeRows("Planning");
    vell::InboxRowsTable table;
    table.resize(480, 800);
    table.show();
    QCoreApplication::processEvents();
    auto inputs = [&](const std::vector<vell::InboxRow>& rows) {
        vell::InboxRowsTable::Inputs in;
        in.rows = rows;
        in.language = vell::SupportedLanguage::english;
        in.selectedRowID = QStringLiteral("item:4");
        in.canLoadMore = true;
        return in;
    };
    table.update(inputs(second));
    BareTable bare;
    bare.update(second);
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto& rows = changeEachUpdate && round % 2 == 0 ? first : second;
            auto start = Clock::now();
            table.update(inputs(rows));
            table.repaint();
            ours.push_back(seconds(start));
            start = Clock::now();
            bare.update(rows);
            reference.push_back(seconds(start));
        }
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(reference[i] > 0 ? ours[i] / reference[i] : 0);
    state.counters["table_reloads"] = table.reloadCount();
    vell::bench::reportFigure(state, vell::bench::median(ours) * 1e3, vell::bench::median(reference) * 1e3, "ms CPU",
        "bare QTableView of the same 5,000 rows, painted", vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    vell::bench::setGoal(state, 3.0);
}

void BM_InboxRows_5000MappedAndTableReloaded(benchmark::State& state)
{
    runTable(state, true);
}
BENCHMARK(BM_InboxRows_5000MappedAndTableReloaded)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InboxRows_5000MappedNothingChanged(benchmark::State& state)
{
    runTable(state, false);
}
BENCHMARK(BM_InboxRows_5000MappedNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
