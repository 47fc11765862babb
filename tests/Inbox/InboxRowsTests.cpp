/*
 * Checks how an inbox row becomes text, icon and tone, and how the table shows a list of such
 * rows. Rows are decoded from JSON, so each test starts from what the service would send. The
 * first tests build display rows directly; the later ones drive a visible table through update()
 * and look at its model signals, painted pixels, drawn texts and selection. The fixture records
 * the user's picks and the requests for more rows. Layout and painting need a turn of the event
 * loop, so tests that measure either process events after an update.
 */
#include "Foundation/Json/JsonCodec.h"
#include "Inbox/InboxDisplayRow.h"
#include "Inbox/InboxRowsModel.h"
#include "Inbox/InboxRowsTable.h"
#include "Inbox/InboxTestSupport.h"
#include "support/DrawnTexts.h"
#include "support/InterfaceLanguage.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// `extra` goes into the JSON object as it stands, so it has to bring its own leading comma, as in
// `,"duration_seconds":3725`.
InboxRow row(
    const char* kind, const char* id, const char* title = nullptr, const char* status = "ready", const char* extra = "")
{
    return json::decode<InboxRow>(inboxRowJson(kind, id, title, status, extra));
}

const SupportedLanguage kEnglish = SupportedLanguage::english;
const SupportedLanguage kRussian = SupportedLanguage::russian;

// The row as the inbox words it with the interface in `language`.
InboxDisplayRow displayed(const InboxRow& row, SupportedLanguage language)
{
    // Lives until the display row has been built, so that words taken from the interface language
    // agree with the language passed to the constructor.
    const InterfaceLanguage shown(language);
    return InboxDisplayRow(row, language);
}

} // namespace

TEST(InboxDisplayRow, TitlesFallBackByKindAndAreTrimmed)
{
    EXPECT_EQ(InboxDisplayRow(row("recording", "1"), kEnglish).title, QStringLiteral("Untitled Recording"));
    // A title of nothing but spaces is empty once trimmed and gets the same fallback as a missing
    // one.
    EXPECT_EQ(InboxDisplayRow(row("item", "1", "   "), kEnglish).title, QStringLiteral("Untitled Material"));
    EXPECT_EQ(displayed(row("chat", "1"), kRussian).title, QStringLiteral("Спросить Vell"));
    // The doubled backslash leaves `\n` for the JSON decoder, so the title arrives with a real
    // line break at its end, and trimming has to remove that as well as the spaces.
    EXPECT_EQ(InboxDisplayRow(row("item", "1", "  Notes \\n"), kEnglish).title, QStringLiteral("Notes"));
}

TEST(InboxDisplayRow, MetadataJoinsSourceSublabelDateAndDuration)
{
    // The sublabel "Agent thread" is translated for a chat alone. A recording with the same
    // sublabel keeps it as sent, and so does a chat with any other text, such as "Planning".
    const InboxRow chat = row("chat", "1", "T", "ready", R"(,"sublabel":"Agent thread")");
    EXPECT_TRUE(displayed(chat, kRussian).metadata.startsWith(QStringLiteral("Vell / Агентский диалог / ")));
    const InboxRow recording = row("recording", "1", "T", "ready", R"(,"sublabel":"Agent thread")");
    EXPECT_TRUE(displayed(recording, kRussian).metadata.startsWith(QStringLiteral("Запись / Agent thread / ")));
    const InboxRow other = row("chat", "1", "T", "ready", R"(,"sublabel":"Planning")");
    EXPECT_TRUE(displayed(other, kRussian).metadata.startsWith(QStringLiteral("Vell / Planning / ")));
    // Without sublabel and duration: the source label and the date only.
    EXPECT_EQ(InboxDisplayRow(row("item", "1"), kEnglish).metadata.split(QStringLiteral(" / ")).size(), 2);
    // Minutes are not carried over into hours: 3725 seconds are 62 full minutes and 5 seconds,
    // shown as 62:05.
    const InboxRow timed = row("recording", "1", "T", "ready", R"(,"duration_seconds":3725)");
    EXPECT_TRUE(InboxDisplayRow(timed, kEnglish).metadata.endsWith(QStringLiteral(" / 62:05")));
    // The two sides of the minute boundary: the minutes are present even at zero, and the seconds
    // keep two digits.
    EXPECT_EQ(InboxDisplayRow::durationText(59), QStringLiteral("0:59"));
    EXPECT_EQ(InboxDisplayRow::durationText(60), QStringLiteral("1:00"));
}

TEST(InboxDisplayRow, StatusLabelsTonesIconsAndTheSpokenLabel)
{
    using Tone = InboxDisplayRow::StatusTone;
    // An empty `label` means that the row shows no status at all, which is the case for "ready"
    // and for no other status listed here.
    struct Case {
        const char* status;
        std::optional<QString> label;
        Tone tone;
    };
    const Case cases[] = {
        { "ready", std::nullopt, Tone::neutral },
        { "processing", QStringLiteral("Processing"), Tone::warning },
        { "needs_input", QStringLiteral("Needs Input"), Tone::error },
        { "failed", QStringLiteral("Failed"), Tone::error },
        { "archived", QStringLiteral("Archived"), Tone::neutral },
    };
    for (const Case& c : cases) {
        const InboxDisplayRow display(row("item", "1", "Doc", c.status), kEnglish);
        EXPECT_EQ(display.statusLabel, c.label) << c.status;
        EXPECT_EQ(display.statusTone, c.tone) << c.status;
        // The spoken label is the title, the metadata and then the status if there is one. The
        // metadata holds a date, so it is taken from the row itself instead of being written out
        // here.
        QString spoken = QStringLiteral("Doc, ") + display.metadata;
        if (c.label)
            spoken += QStringLiteral(", ") + *c.label;
        EXPECT_EQ(display.accessibilityLabel, spoken);
    }
    EXPECT_EQ(InboxDisplayRow(row("recording", "1"), kEnglish).iconSystemName, QStringLiteral("waveform"));
    EXPECT_EQ(InboxDisplayRow(row("item", "1"), kEnglish).iconSystemName, QStringLiteral("doc.text"));
    EXPECT_EQ(InboxDisplayRow(row("chat", "1"), kEnglish).iconSystemName, QStringLiteral("sparkles"));
    // The copies differ in their tone alone, so this fails if the comparison leaves the tone out.
    // A table that compares display rows would then miss such a change.
    InboxDisplayRow a(row("item", "1", "Doc", "needs_input"), kEnglish);
    InboxDisplayRow b = a;
    b.statusTone = Tone::warning;
    EXPECT_NE(a, b);
}

namespace {

// Shows a table of 400 by 300 and keeps a model tester on it for the whole test. The tester is
// declared after the table and is therefore destroyed before it.
class InboxRowsTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = std::make_unique<InboxRowsTable>();
        QObject::connect(table.get(), &InboxRowsTable::rowSelected,
            [this](const InboxRow& picked) { selected.push_back(QString::fromStdString(picked.id)); });
        QObject::connect(table.get(), &InboxRowsTable::loadMoreRequested, [this] { ++loadMoreCalls; });
        table->resize(400, 300);
        table->show();
        // In Fatal mode the tester aborts the run as soon as a model signal or answer breaks Qt's
        // model rules, so every update in these tests is checked for that too.
        tester = std::make_unique<QAbstractItemModelTester>(
            table->rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Makes rows with the ids "item:0" to "item:<count - 1>", all titled "T". A selection has to
    // be given in that same form, with the kind in front.
    InboxRowsTable::Inputs inputs(int count, std::optional<QString> selection = std::nullopt)
    {
        InboxRowsTable::Inputs in;
        for (int i = 0; i < count; ++i)
            in.rows.push_back(row("item", QByteArray::number(i).constData(), "T"));
        in.language = kEnglish;
        in.selectedRowID = std::move(selection);
        return in;
    }
    QTableView* view() const { return table->tableView(); }
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport. The
    // row has to be in view for its centre to be hit.
    void click(int rowIndex)
    {
        const QRect rect = view()->visualRect(view()->model()->index(rowIndex, 0));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    std::unique_ptr<InboxRowsTable> table;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList selected;
    int loadMoreCalls = 0;
};

} // namespace

// The counter follows what is displayed, not how often update() is called: equal inputs leave it
// at 1, another language raises it to 2, and a changed star leaves it there.
TEST_F(InboxRowsTableTest, ReloadsOnlyWhenWhatItShowsChanges)
{
    table->update(inputs(3));
    EXPECT_EQ(table->reloadCount(), 1);
    EXPECT_EQ(view()->objectName(), QStringLiteral("mac-inbox-rows"));
    EXPECT_EQ(table->objectName(), QStringLiteral("mac-inbox-rows-scroll"));
    EXPECT_EQ(view()->rowHeight(0), 64);
    table->update(inputs(3));
    EXPECT_EQ(table->reloadCount(), 1);
    auto russian = inputs(3);
    russian.language = kRussian;
    table->update(russian);
    EXPECT_EQ(table->reloadCount(), 2);
    // A field no display row uses does not redraw.
    auto quiet = russian;
    quiet.rows[0].isStarred = true;
    table->update(quiet);
    EXPECT_EQ(table->reloadCount(), 2);
}

TEST_F(InboxRowsTableTest, TakesAnUpdateRowByRowAndMapsOnlyTheRowsShown)
{
    auto in = inputs(200, QStringLiteral("item:150"));
    table->update(in);
    // Lets the view paint. Display rows are made when asked for, so the count below means
    // something only after this. About five rows of 64 fit into a height of 300, which leaves room
    // under the limit of 20.
    QCoreApplication::processEvents();
    InboxRowsModel* model = table->rowsModel();
    // Only the rows painted (and the one asked about) have display rows.
    int mapped = 0;
    for (const InboxRowsEntry& entry : model->rows())
        mapped += entry.display ? 1 : 0;
    EXPECT_GT(mapped, 0);
    EXPECT_LT(mapped, 20);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    // One title changed, the row on top went, a new one came on top, the
    // selected row moved to the top and the next page arrived.
    in.rows[5].title = "Renamed";
    in.rows.erase(in.rows.begin());
    // With item:0 gone, item:150 stands at index 149. Rotating the first 150 entries by 149 puts
    // it in front and moves each row before it down by one, which the model should report as a
    // single move.
    std::rotate(in.rows.begin(), in.rows.begin() + 149, in.rows.begin() + 150);
    in.rows.insert(in.rows.begin() + 1, row("chat", "new", "Fresh"));
    for (int i = 200; i < 250; ++i)
        in.rows.push_back(row("item", QByteArray::number(i).constData(), "T"));
    // A persistent index must follow its row through the removal, the move and the insertions. A
    // model reset would make it invalid and its data empty.
    const QPersistentModelIndex kept = model->index(100, 0);
    table->update(in);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    // One insertion is the new chat at row 1, the other the 50 appended rows, reported together as
    // one block. The total is 200 - 1 + 1 + 50 = 250.
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(changed.count(), 1);
    // The order is now item:150, chat:new, item:1, item:2 and so on, which puts item:5 at row 6.
    // The change has to name the row's place after the other steps, not its old index 5.
    const int renamed = model->rowOf(QStringLiteral("item:5"));
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), renamed);
    EXPECT_EQ(model->index(renamed, 0).data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(kept.data().toString(), QStringLiteral("T"));
    EXPECT_EQ(model->rowCount(), 250);
    EXPECT_EQ(model->sourceRow(0)->id, "item:150");
    EXPECT_EQ(model->sourceRow(1)->id, "chat:new");
    EXPECT_TRUE(view()->selectionModel()->isRowSelected(0, {}));
    // The selected row went from 150 to 0 during the update, yet that is no pick by the user and
    // must not be reported as one.
    EXPECT_TRUE(selected.isEmpty());
}

// The selected row lies on the accent in effect, which arrives with the
// palette (the appearance puts it into the highlight).
TEST_F(InboxRowsTableTest, PaintsTheSelectionInThePalettesAccent)
{
    table->update(inputs(3, QStringLiteral("item:1")));
    QCoreApplication::processEvents();
    const QRect picked = view()->visualRect(view()->model()->index(1, 0));
    // Left of the row's icon: only the selection's fill is painted there.
    const QPoint probe(picked.left() + 6, picked.center().y());
    // Changes the highlight on the table's own palette, lets it repaint and reads back the one
    // pixel at `probe`. The checks ask for a margin of 20 between the channels, not for an exact
    // colour, so the fill may be a tint of the accent.
    const auto shadeIn = [&](const QColor& accent) {
        QPalette palette = table->palette();
        palette.setColor(QPalette::Highlight, accent);
        table->setPalette(palette);
        QCoreApplication::processEvents();
        return view()->viewport()->grab().toImage().pixelColor(probe);
    };
    const QColor red = shadeIn(QColor(255, 0, 0));
    EXPECT_GT(red.red(), red.blue() + 20);
    const QColor blue = shadeIn(QColor(0, 0, 255));
    EXPECT_GT(blue.blue(), blue.red() + 20);
    // A row not selected has no fill there.
    const QPoint other(probe.x(), view()->visualRect(view()->model()->index(0, 0)).center().y());
    EXPECT_NE(view()->viewport()->grab().toImage().pixelColor(other), blue);
}

// A row too narrow for its labels keeps each on one line and cuts it at the
// tail: the metadata starts with its source and sublabel however narrow.
TEST_F(InboxRowsTableTest, ANarrowRowCutsEachLabelAtItsTail)
{
    InboxRowsTable::Inputs in;
    in.rows.push_back(row("chat", "1", "A title far too long for the narrow row it is shown in", "processing",
        R"(,"sublabel":"A sublabel of its own that is long as well")"));
    in.language = kEnglish;
    table->resize(260, 300);
    table->update(in);
    QCoreApplication::processEvents();
    const InboxDisplayRow shown(in.rows[0], kEnglish);
    const QRect rowRect = view()->visualRect(view()->model()->index(0, 0));
    std::vector<QString> lines;
    // Collects the text runs whose centre lies within the row and checks that none of them reaches
    // past its right edge.
    for (const DrawnText& run : drawnTexts(*view()->viewport())) {
        if (rowRect.contains(run.place.center())) {
            lines.push_back(run.text);
            EXPECT_LE(run.place.right(), rowRect.right()) << run.text.toStdString();
        }
    }
    // Builds a test for one shortened label: the text ends in an ellipsis, and what stands before
    // it begins the whole label, as "A title far…" does. Trimming covers a cut right after a
    // space. A count of exactly 1 then shows that the label was neither wrapped into several lines
    // nor drawn in full.
    const auto cut = [](const QString& whole) {
        return [whole](const QString& text) {
            return text.endsWith(QChar(0x2026)) && whole.startsWith(text.chopped(1).trimmed());
        };
    };
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), cut(shown.title)), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), cut(shown.metadata)), 1);
    EXPECT_TRUE(shown.metadata.startsWith(QStringLiteral("Vell / A sublabel")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("Processing")), lines.end());
}

TEST_F(InboxRowsTableTest, KeepsTheSelectionInStepAndReportsOnlyTheUsersPicks)
{
    table->update(inputs(3, QStringLiteral("item:1")));
    EXPECT_TRUE(view()->selectionModel()->isRowSelected(1, {}));
    EXPECT_TRUE(selected.isEmpty());
    // Clicking the row that is already selected changes nothing, so nothing is reported. The click
    // on row 2 does change the selection and is.
    click(1);
    EXPECT_TRUE(selected.isEmpty());
    click(2);
    EXPECT_EQ(selected, QStringList { QStringLiteral("item:2") });
    // Space below the last row reports nothing.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(100, 290));
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(table->selectedRowID(), QStringLiteral("item:2"));
    // No row has this id, so the selection is cleared instead of staying on the old row. Inputs
    // without any selection clear it as well, and neither case counts as a pick.
    table->update(inputs(3, QStringLiteral("item:9")));
    EXPECT_FALSE(view()->selectionModel()->hasSelection());
    table->update(inputs(3, QStringLiteral("item:0")));
    table->update(inputs(3));
    EXPECT_FALSE(view()->selectionModel()->hasSelection());
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(InboxRowsTableTest, AsksForTheNextPageOncePerLoadingCycleNearTheEnd)
{
    auto in = inputs(40);
    in.canLoadMore = false;
    table->update(in);
    // The view lays its rows out at the next turn of the event loop.
    QCoreApplication::processEvents();
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_EQ(loadMoreCalls, 0);
    in.canLoadMore = true;
    // Back to the top before loading is allowed, so that the update itself finds the end far away
    // and asks for nothing.
    view()->verticalScrollBar()->setValue(0);
    table->update(in);
    EXPECT_EQ(loadMoreCalls, 0);
    // Within 256 points of the end.
    view()->verticalScrollBar()->setValue(40 * 64 - view()->viewport()->height() - 200);
    // The content is 40 * 64 = 2560 high and the scroll position leaves 200 of it below the
    // visible area, which is inside the 256. Scrolling on to the very end asks no second time in
    // the same cycle.
    EXPECT_EQ(loadMoreCalls, 1);
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_EQ(loadMoreCalls, 1);
    // A cycle ends when loading goes from true back to false. The view still stands at the end of
    // the list, so that update asks for the next page at once.
    in.isLoadingMore = true;
    table->update(in);
    EXPECT_EQ(loadMoreCalls, 1);
    in.isLoadingMore = false;
    table->update(in);
    EXPECT_EQ(loadMoreCalls, 2);
    // The view's own requests go through the model too, which passes on one
    // per cycle and none for an empty list.
    EXPECT_FALSE(table->rowsModel()->canFetchMore({}));
    table->rowsModel()->fetchMore({});
    EXPECT_EQ(loadMoreCalls, 2);
    // Ends another cycle, this time with no rows left. Without the check for an empty list this
    // would ask a third time.
    in.isLoadingMore = true;
    table->update(in);
    in.isLoadingMore = false;
    in.rows.clear();
    table->update(in);
    EXPECT_FALSE(table->rowsModel()->canFetchMore({}));
    EXPECT_EQ(loadMoreCalls, 2);

    // A list shorter than the visible area asks at once.
    loadMoreCalls = 0;
    // Two rows take 128 of the 300 available, so there is nothing to scroll and the update has to
    // ask by itself. A new table is used because its loading cycle has not begun.
    auto shortList = inputs(2);
    shortList.canLoadMore = true;
    InboxRowsTable other;
    QObject::connect(&other, &InboxRowsTable::loadMoreRequested, [this] { ++loadMoreCalls; });
    other.resize(400, 300);
    other.show();
    other.update(shortList);
    EXPECT_EQ(loadMoreCalls, 1);
}

TEST_F(InboxRowsTableTest, RowsTellWhatTheyShowThroughTheirRolesAlsoBehindAProxy)
{
    auto in = inputs(0);
    in.rows = { row("item", "a", "Doc", "processing"), row("recording", "b", "Call"), row("chat", "c") };
    table->update(in);
    QSortFilterProxyModel proxy;
    // The proxy neither sorts nor filters, so its row `at` is also the row `at` of the inputs,
    // which the comparison in the loop relies on.
    proxy.setSourceModel(table->rowsModel());
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(proxy.rowCount(), 3);
    for (int at = 0; at < proxy.rowCount(); ++at) {
        const QModelIndex index = proxy.index(at, 0);
        const InboxDisplayRow display(in.rows[static_cast<std::size_t>(at)], kEnglish);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), display.title);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), display.accessibilityLabel);
        EXPECT_EQ(index.data(InboxRowsModel::MetadataRole).toString(), display.metadata);
        EXPECT_EQ(index.data(InboxRowsModel::IconRole).toString(), display.iconSystemName);
        EXPECT_EQ(index.data(InboxRowsModel::SourceKindRole).toInt(), static_cast<int>(display.sourceKind));
        EXPECT_EQ(index.data(InboxRowsModel::StatusToneRole).toInt(), static_cast<int>(display.statusTone));
        const QVariant status = index.data(InboxRowsModel::StatusLabelRole);
        // A row without a status answers with an invalid variant, not with an empty string, so a
        // reader can tell the two apart.
        EXPECT_EQ(status.isValid(), display.statusLabel.has_value());
        if (display.statusLabel) {
            EXPECT_EQ(status.toString(), *display.statusLabel);
        }
    }
    // The loop compares the model with InboxDisplayRow and would also pass if both were wrong in
    // the same way. This holds one value against a fixed text.
    EXPECT_EQ(proxy.index(0, 0).data(InboxRowsModel::StatusLabelRole).toString(), QStringLiteral("Processing"));
}
