/*
 * Checks that a list model, given a whole new list, reaches it by the smallest set of row signals
 * that its keys allow, or by a reset. A small row type and its traits feed the model, strings of
 * one-letter keys stand for lists, and a recorder turns each signal into a short text to compare.
 * The recorder is attached after the first fill, so its log holds only what later replacements
 * send.
 */
#include "UI/KeyedRowsModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Row {
    std::string key;
    int shown = 0;
    int hidden = 0;
};

// The model is steered by these functions: key() pairs an old row with a new one, showsSame()
// decides whether a paired row is reported as changed, and keep() takes over what changed without
// showing. Only hidden needs copying there, as key and shown are already equal.
struct RowTraits {
    static const std::string& key(const Row& row) { return row.key; }
    static bool showsSame(const Row& held, const Row& next) { return held.shown == next.shown; }
    static void keep(Row& held, Row&& next) { held.hidden = next.hidden; }
};

class Model final : public vell::ui::KeyedRowsModel<Row, RowTraits> {
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The pointer is tested because an invalid index has row -1 and so no row behind it.
        const Row* row = rowAt(index.row());
        return row && role == Qt::DisplayRole ? QVariant(QString::fromStdString(row->key)) : QVariant();
    }
};

// One row for each character: "ab" with shown 1 gives rows "a" and "b", both showing 1. A
// character used twice gives a repeated key.
std::vector<Row> rowsOf(const std::string& keys, int shown = 0)
{
    std::vector<Row> rows;
    for (char key : keys)
        rows.push_back(Row { std::string(1, key), shown, 0 });
    return rows;
}

std::string keysOf(const Model& model)
{
    std::string keys;
    for (const Row& row : model.rows())
        keys += row.key;
    return keys;
}

// Each signal the model sent, in a short form, so a case can say what a view saw.
struct Recorder {
    // The lambdas hold this object's address, so a recorder must not be copied or moved, and the
    // model must send nothing once it is gone.
    explicit Recorder(Model& model)
    {
        QObject::connect(&model, &Model::rowsInserted, [this](const QModelIndex&, int first, int last) {
            log.push_back("+" + std::to_string(first) + ".." + std::to_string(last));
        });
        QObject::connect(&model, &Model::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            log.push_back("-" + std::to_string(first) + ".." + std::to_string(last));
        });
        // Qt gives the target as the row to insert before, counted before the move. Moving the top
        // of five rows to the end is therefore "m0>5", not "m0>4".
        QObject::connect(
            &model, &Model::rowsMoved, [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                log.push_back("m" + std::to_string(from) + ">" + std::to_string(to));
            });
        QObject::connect(&model, &Model::dataChanged, [this](const QModelIndex& top, const QModelIndex& bottom) {
            log.push_back("c" + std::to_string(top.row()) + ".." + std::to_string(bottom.row()));
        });
        QObject::connect(&model, &Model::modelReset, [this] { log.push_back("reset"); });
    }
    std::vector<std::string> log;
};

} // namespace

TEST(KeyedRowsModel, BringsTheRowsToTheNewListRowByRow)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::vector<std::string> signals;
    };
    // Removals come first and from the back, so that earlier row numbers stay valid; then moves,
    // then insertions. For "abcdef" to "fxbcz": dropping 3..4 leaves "abcf", dropping 0 leaves
    // "bcf", moving 2 to 0 gives "fbc", then x goes in at 1 and z at 4. A repeated key is fine
    // when filling an empty model, but otherwise rows cannot be paired and the model resets.
    const Case cases[] = {
        { "first rows", "", "abc", { "+0..2" } },
        { "first rows with a repeated key", "", "aba", { "+0..2" } },
        { "nothing changed", "abc", "abc", {} },
        { "a page appended", "abc", "abcde", { "+3..4" } },
        { "a row on top", "abc", "xabc", { "+0..0" } },
        { "rows gone in two runs", "abcdef", "cf", { "-3..4", "-0..1" } },
        { "the newest row moved to the top", "abcde", "eabcd", { "m4>0" } },
        { "the top row moved to the end", "abcde", "bcdea", { "m0>5" } },
        { "removed, moved and inserted at once", "abcdef", "fxbcz", { "-3..4", "-0..0", "m2>0", "+1..1", "+4..4" } },
        { "nothing in common", "abc", "xyz", { "reset" } },
        { "a repeated key", "abc", "abca", { "reset" } },
        { "emptied", "abc", "", { "-0..2" } },
    };
    for (const Case& c : cases) {
        Model model;
        // Attached before the first fill, so that the fill is checked too; Fatal ends the run at
        // the first broken model rule.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replaceRows(rowsOf(c.before));
        Recorder recorder(model);
        model.replaceRows(rowsOf(c.after));
        EXPECT_EQ(keysOf(model), c.after) << c.name;
        EXPECT_EQ(recorder.log, c.signals) << c.name;
    }
}

TEST(KeyedRowsModel, ReportsOnlyRowsThatShowSomethingElseAndKeepsTheRest)
{
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replaceRows(rowsOf("abcdef"));
    // A persistent index follows its row through moves but becomes invalid on a reset, so it shows
    // that the rows were updated in place.
    const QPersistentModelIndex d = model.index(3);
    Recorder recorder(model);
    std::vector<Row> next = rowsOf("abcdef");
    // Rows 1 and 2 are neighbours and share one signal, while row 5 needs its own: three changed
    // rows, two signals.
    next[1].shown = next[2].shown = next[5].shown = 1;
    next[4].hidden = 7;
    const vell::ui::RowChanges changes = model.replaceRows(std::move(next));
    EXPECT_EQ(changes.changed, 3);
    EXPECT_FALSE(changes.reset);
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "c1..2", "c5..5" }));
    // What a row holds beyond what it shows is taken without a signal.
    EXPECT_EQ(model.rows()[4].hidden, 7);
    EXPECT_EQ(d.row(), 3);

    // A moved row that also changed is moved, then reported.
    recorder.log.clear();
    // Now every row shows 1, but b, c and f did already. After f has moved to the top, only a at
    // row 1 and d and e at rows 4 and 5 differ.
    std::vector<Row> moved = rowsOf("fabcde", 1);
    EXPECT_TRUE(model.replaceRows(std::move(moved)).any());
    EXPECT_EQ(keysOf(model), "fabcde");
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "m5>0", "c1..1", "c4..5" }));
    EXPECT_EQ(d.row(), 4);
}

TEST(KeyedRowsModel, AListTooReorderedToMoveIsShownAfresh)
{
    std::string forward;
    // The 90 keys are all different and both lists share them, so neither a repeated key nor a
    // lack of common rows can explain the reset. Only the order can: reversing would mean moving
    // 89 rows.
    for (int i = 0; i < 90; ++i)
        forward += static_cast<char>(' ' + i);
    std::string reversed(forward.rbegin(), forward.rend());
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replaceRows(rowsOf(forward));
    EXPECT_TRUE(model.replaceRows(rowsOf(reversed)).reset);
    EXPECT_EQ(keysOf(model), reversed);
}
