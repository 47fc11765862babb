/*
 * Checks the list of recordings: what its menus, commands and Delete key ask for, what its rows
 * show, and how it takes new content. A test hands make() a content, acts on the view and reads
 * the strings that the view's signals left in calls, or the questions noted by the presenter. The
 * list asks for a change through a signal and does not carry it out, so a test that wants new
 * content passes it in with setContent(). Selection set by the host and selection made by the user
 * are kept apart, as only the latter is reported.
 */
#include "Design/DesignSystem.h"
#include "Recording/RecordingListView.h"
#include "Recording/RecordingRowsModel.h"
#include "Recording/RecordingViewFixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

using namespace vell;
using namespace vell::test;

namespace {

// Ready, with a title made from the id and no failure: a row that shows no status until a test
// changes it.
Recording recording(const char* id, std::optional<std::string> folderId = std::nullopt)
{
    Recording r;
    r.id = id;
    r.title = std::string("Title ") + id;
    r.folderId = std::move(folderId);
    r.status = RecordingStatus::ready;
    return r;
}

Folder folder(const char* id, const char* name)
{
    Folder f;
    f.id = id;
    f.name = name;
    return f;
}

// Looks for the exact label and returns null when there is none, so a test can also ask whether an
// entry is offered at all.
QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList texts(QMenu* menu)
{
    QStringList all;
    for (QAction* action : menu->actions())
        all << action->text();
    return all;
}

} // namespace

// Turns the view's requests into short lines in calls, such as "trash a,c" or "move a f2", so that
// one comparison covers which request came, for which rows and in which order.
class RecordingListTest : public RecordingViewFixture {
protected:
    // Grows through the whole test; a check on its size or last entry counts on what came before.
    QStringList calls;
    std::unique_ptr<RecordingListView> list;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The slots and the model tester are attached before the content goes in, so even the first
    // fill is watched. The tester stops the run on a model that breaks the rules of Qt's item
    // models.
    RecordingListView& make(RecordingListView::Content content)
    {
        list = std::make_unique<RecordingListView>(*language, presenter);
        // Makes a slot that carries its own name. The ids are sorted because the selection is a
        // set without a fixed order; unsorted, "trash a,c" could as well read "trash c,a".
        auto log = [this](const char* name) {
            return [this, name](const QStringList& ids) {
                QStringList sorted = ids;
                sorted.sort();
                calls << QLatin1String(name) + QLatin1Char(' ') + sorted.join(',');
            };
        };
        QObject::connect(list.get(), &RecordingListView::trashRequested, log("trash"));
        QObject::connect(list.get(), &RecordingListView::restoreRequested, log("restore"));
        QObject::connect(list.get(), &RecordingListView::permanentDeleteRequested, log("delete"));
        QObject::connect(list.get(), &RecordingListView::moveToFolderRequested,
            [this](const QStringList& ids, const std::optional<QString>& folderId) {
                QStringList sorted = ids;
                sorted.sort();
                // A dash stands for no folder, which is the request to take the recordings out of
                // theirs.
                calls << QStringLiteral("move ") + sorted.join(',') + QLatin1Char(' ') + folderId.value_or("-");
            });
        QObject::connect(list.get(), &RecordingListView::renameRequested,
            [this](const QString& id) { calls << QStringLiteral("rename ") + id; });
        tester = std::make_unique<QAbstractItemModelTester>(
            list->rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list->setContent(std::move(content));
        return *list;
    }

    // Only b lies in a folder, and f1 itself is not among the folders of the content; tests add it
    // where they need it.
    static RecordingListView::Content threeRecordings()
    {
        RecordingListView::Content content;
        content.recordings = { recording("a"), recording("b", "f1"), recording("c") };
        return content;
    }
};

TEST_F(RecordingListTest, MenuTargetsAreTheSelectionOnlyWhenTheRowIsInIt)
{
    RecordingListView& view = make(threeRecordings());
    // The id "hidden" belongs to no row, as when a selected recording is filtered out of the list.
    view.setSelectedRecordingIds({ "a", "hidden" });

    // A row outside the selection: that row alone, selection unchanged.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("c"));
    EXPECT_TRUE(item(menu.get(), "Rename…")->isEnabled());
    item(menu.get(), "Move to Trash")->trigger();
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "a", "hidden" }));

    // A selected row: the whole selection, even what is not shown.
    menu.reset(view.contextMenuFor("a"));
    // Renaming needs a single target, and the target here is two recordings.
    EXPECT_FALSE(item(menu.get(), "Rename…")->isEnabled());
    item(menu.get(), "Move to Trash")->trigger();
    EXPECT_EQ(calls, (QStringList { "trash c", "trash a,hidden" }));

    menu.reset(view.contextMenuFor("c"));
    item(menu.get(), "Rename…")->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("rename c"));
}

TEST_F(RecordingListTest, MoveToFolderOffersRemovalAndEveryFolder)
{
    RecordingListView::Content content = threeRecordings();
    RecordingListView& view = make(content);
    std::unique_ptr<QMenu> menu(view.contextMenuFor("a"));
    // The recording a is in no folder and none is known, so the submenu would be empty and is left
    // out.
    EXPECT_EQ(texts(menu.get()), (QStringList { "Rename…", "Move to Trash" }));

    menu.reset(view.contextMenuFor("b"));
    QAction* move = item(menu.get(), "Move to Folder");
    ASSERT_NE(move, nullptr);
    // The folder of b is not in the list, yet the recording can still be taken out of it.
    EXPECT_EQ(texts(move->menu()), (QStringList { "Remove from Folder" }));
    move->menu()->actions().front()->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("move b -"));

    content.folders = { folder("f1", "Work & Life"), folder("f2", "Home") };
    view.setContent(content);
    menu.reset(view.contextMenuFor("a"));
    move = item(menu.get(), "Move to Folder");
    // A folder name keeps its "&" when shown.
    EXPECT_EQ(texts(move->menu()), (QStringList { "Work && Life", "Home" }));
    // The second entry is Home, whose id is f2. The request must carry the id and not the shown
    // name.
    move->menu()->actions().at(1)->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("move a f2"));
}

TEST_F(RecordingListTest, WhileAnOperationRunsNothingCanBeUsed)
{
    RecordingListView::Content content = threeRecordings();
    content.folders = { folder("f1", "Work") };
    content.isOperationInProgress = true;
    RecordingListView& view = make(content);
    view.setSelectedRecordingIds({ "a" });
    EXPECT_FALSE(view.list()->isEnabled());
    std::unique_ptr<QMenu> menu(view.contextMenuFor("b"));
    // Entries inside a submenu are checked as well, since they could be triggered on their own.
    for (QAction* action : menu->actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        if (action->menu()) {
            for (QAction* inner : action->menu()->actions())
                EXPECT_FALSE(inner->isEnabled());
        }
    }
    // Called directly, past the disabled list, so the command has to check for the running
    // operation itself.
    view.deleteCommand();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(RecordingListTest, DeleteKeyTrashesOrAsksBeforeDeletingForGood)
{
    RecordingListView& view = make(threeRecordings());
    // Nothing is selected yet, and the command must then do nothing rather than send an empty
    // list.
    view.deleteCommand();
    EXPECT_TRUE(calls.isEmpty());
    // The key reaches the list's commands in an active window.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.list()->setFocus();

    // The user selects two rows and presses Delete.
    QSignalSpy selection(&view, &RecordingListView::selectedRecordingIdsChanged);
    // Selecting through the selection model is what a click does, unlike
    // setSelectedRecordingIds(), so here the change must be reported.
    QItemSelectionModel* rows = view.list()->selectionModel();
    rows->select(view.rowsModel()->index(0), QItemSelectionModel::Select);
    rows->select(view.rowsModel()->index(2), QItemSelectionModel::Select);
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "a", "c" }));
    EXPECT_FALSE(selection.isEmpty());
    QTest::keyClick(view.list(), Qt::Key_Delete);
    EXPECT_EQ(calls, (QStringList { "trash a,c" }));
    // Moving to the trash can be undone, so nothing is asked.
    EXPECT_TRUE(presenter.asked.isEmpty());

    RecordingListView::Content trash = threeRecordings();
    trash.isTrash = true;
    view.setContent(trash);
    // The same two rows are still selected after the new content, hence the 2 in the question.
    QTest::keyClick(view.list(), Qt::Key_Delete);
    ASSERT_EQ(presenter.asked, (QStringList { "permanentDelete 2" }));
    presenter.confirm(false);
    // Nothing can be waited for when nothing should happen, so the refused answer gets a moment to
    // do harm before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(calls.size(), 1);

    // Asked about a and c; confirmed after the selection moved on.
    view.deleteCommand();
    // The ids are fixed when the question is asked. Reading the selection at the answer would
    // delete b, which the user was never asked about.
    view.setSelectedRecordingIds({ "b" });
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.last(), QStringLiteral("delete a,c"));

    // The trash menu: Restore, and Delete Permanently, which asks too.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("b"));
    EXPECT_EQ(texts(menu.get()), (QStringList { "Restore", "Delete Permanently" }));
    item(menu.get(), "Restore")->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("restore b"));
    // The menu asks through the same presenter, this time about b alone.
    item(menu.get(), "Delete Permanently")->trigger();
    EXPECT_EQ(presenter.asked.last(), QStringLiteral("permanentDelete 1"));
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return calls.last() == QStringLiteral("delete b"); }));
}

TEST_F(RecordingListTest, CommandsFollowTheSelectionTheSectionAndAnOpenMenu)
{
    RecordingListView::Content content = threeRecordings();
    content.folders = { folder("f1", "Work") };
    RecordingListView& view = make(content);
    QAction* trash = view.moveToTrashAction();
    QAction* move = view.moveToFolderAction();
    // Folds both flags into one string, so a failure shows at once which of the two is wrong.
    auto state = [&](QAction* action) {
        return QString(action->isVisible() ? "shown" : "hidden") + (action->isEnabled() ? " enabled" : " disabled");
    };
    EXPECT_EQ(state(trash), QStringLiteral("shown disabled"));
    EXPECT_EQ(state(move), QStringLiteral("shown disabled"));
    EXPECT_EQ(state(view.restoreAction()), QStringLiteral("hidden disabled"));
    // Triggering a disabled action emits nothing in Qt, so no request may appear.
    trash->trigger();
    EXPECT_TRUE(calls.isEmpty());

    view.setSelectedRecordingIds({ "a" });
    EXPECT_EQ(state(trash), QStringLiteral("shown enabled"));
    EXPECT_EQ(texts(move->menu()), (QStringList { "Work" }));

    // A menu on a row outside the selection: the commands act on that row
    // while the menu lives, and on the selection again after.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("b"));
    // The commands follow the menu's row b: it lies in f1 and so gains the entry for removal. Its
    // own folder is still offered.
    EXPECT_EQ(texts(move->menu()), (QStringList { "Remove from Folder", "Work" }));
    trash->trigger();
    // Destroying the menu is what hands the commands back to the selection, so the next trigger
    // goes to a and not to b.
    menu.reset();
    EXPECT_EQ(texts(move->menu()), (QStringList { "Work" }));
    trash->trigger();
    EXPECT_EQ(calls, (QStringList { "trash b", "trash a" }));

    // The trash: restore and delete for good, which asks first.
    content.isTrash = true;
    // The selection of a outlives the change of section, which is why restore is enabled at once.
    view.setContent(content);
    EXPECT_EQ(state(trash), QStringLiteral("hidden disabled"));
    EXPECT_FALSE(move->isVisible());
    EXPECT_EQ(state(view.restoreAction()), QStringLiteral("shown enabled"));
    EXPECT_EQ(state(view.deletePermanentlyAction()), QStringLiteral("shown enabled"));
    view.deletePermanentlyAction()->trigger();
    EXPECT_EQ(presenter.asked, (QStringList { "permanentDelete 1" }));

    content.isOperationInProgress = true;
    view.setContent(content);
    // A running operation disables the action but leaves it in sight, so the commands do not jump
    // about.
    EXPECT_EQ(state(view.restoreAction()), QStringLiteral("shown disabled"));
    // Answers the question opened above so that it is not left waiting when the test ends.
    presenter.confirm(false);
}

TEST_F(RecordingListTest, RowShowsTitleStatusDurationAndFailure)
{
    // Pairs a recording's status and its two local marks with the label and colour the row must
    // show.
    struct Case {
        RecordingStatus status;
        bool local;
        bool permanent;
        const char* label; // empty: none
        bool red;
    };
    // The order of precedence is in the mixes: a ready recording with a permanent local failure
    // needs attention, and a failed one kept locally needs attention too rather than being called
    // saved locally.
    const Case cases[] = {
        { RecordingStatus::ready, false, true, "Needs attention", true },
        { RecordingStatus::failed, true, false, "Needs attention", true },
        { RecordingStatus::ready, true, false, "Saved locally", false },
        { RecordingStatus::pendingUpload, false, false, "Waiting to sync", false },
        { RecordingStatus::uploading, false, false, "Syncing in background", false },
        { RecordingStatus::processing, false, false, "Processing", false },
        { RecordingStatus::ready, false, false, "", false },
        { RecordingStatus::failed, false, false, "Needs attention", true },
    };
    RecordingListView::Content content;
    for (const Case& c : cases) {
        // The id is the position in the table, so row i of the model belongs to case i below.
        const QString id = QString::number(content.recordings.size());
        Recording r = recording(id.toUtf8().constData());
        r.status = c.status;
        content.recordings.push_back(r);
        if (c.local)
            content.localRecoveryRecordingIDs.insert(id);
        if (c.permanent)
            content.permanentLocalFailureRecordingIDs.insert(id);
    }
    Recording untitled = recording("untitled");
    untitled.title.reset();
    // 3725 s is 62 * 60 + 5, shown as 62:05: minutes run on past the hour.
    untitled.durationSeconds = 3725;
    untitled.status = RecordingStatus::failed;
    content.recordings.push_back(untitled);
    // The same object is changed and added again, so this row has no title either. Its zero
    // duration must show as no duration, not as 0:00.
    untitled.id = "failed";
    untitled.failureMessage = "The audio could not be <b>processed</b>.";
    untitled.durationSeconds = 0;
    content.recordings.push_back(untitled);
    RecordingListView& view = make(content);
    RecordingRowsModel& model = *view.rowsModel();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const RecordingRowDisplay& row = *model.displayRow(i);
        // No label means no value at all, not an empty string; value_or() in the next check would
        // hide that difference.
        EXPECT_EQ(!row.status.has_value(), QByteArray(c.label).isEmpty()) << c.label;
        EXPECT_EQ(row.status.value_or(QString()), QString::fromUtf8(c.label));
        EXPECT_EQ(row.alarming, c.red) << c.label;
    }

    const int plain = model.rowOf("untitled");
    const RecordingRowDisplay* row = model.displayRow(plain);
    EXPECT_EQ(row->title, QStringLiteral("Untitled"));
    EXPECT_EQ(row->duration, QStringLiteral("62:05"));
    EXPECT_FALSE(row->failure);
    // At least 48 points high, 68 with a failure line.
    const int plainHeight = view.list()->sizeHintForIndex(model.index(plain)).height();
    EXPECT_GE(plainHeight, 48);

    const int failedRow = model.rowOf("failed");
    const RecordingRowDisplay* failed = model.displayRow(failedRow);
    // Painted as it stands, markup and all.
    EXPECT_EQ(failed->failure, QStringLiteral("The audio could not be <b>processed</b>."));
    // The second bound is for large fonts, where a plain row may already be 68 or more; the
    // failure line must still add height.
    EXPECT_GE(view.list()->sizeHintForIndex(model.index(failedRow)).height(), std::max(68, plainHeight + 1));
    EXPECT_FALSE(failed->duration);

    // The rows tell all of it through their roles, also behind a proxy.
    QSortFilterProxyModel proxy;
    // The proxy neither sorts nor filters here, so its row i is the model's row i.
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Keeps a missing value apart from an empty string, which toString() alone would turn into the
    // same thing.
    const auto optional = [](const QVariant& value) {
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    for (int i = 0; i < proxy.rowCount(); ++i) {
        const QModelIndex index = proxy.index(i, 0);
        const RecordingRowDisplay& shown = *model.displayRow(i);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), shown.title);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), shown.accessibleText);
        EXPECT_EQ(optional(index.data(RecordingRowsModel::StatusRole)), shown.status);
        EXPECT_EQ(index.data(RecordingRowsModel::AlarmingRole).toBool(), shown.alarming);
        EXPECT_EQ(index.data(RecordingRowsModel::CreatedRole).toString(), shown.created);
        EXPECT_EQ(optional(index.data(RecordingRowsModel::DurationRole)), shown.duration);
        EXPECT_EQ(optional(index.data(RecordingRowsModel::FailureRole)), shown.failure);
        // True for one row only: the untitled recording failed too, but it has no message and so
        // no extra line.
        EXPECT_EQ(index.data(RecordingRowsModel::HasFailureLineRole).toBool(), i == failedRow);
    }

    language->setLanguage(SupportedLanguage::russian, *defaults);
    // Fetched again after the switch, since the rows' texts are made anew and the earlier pointer
    // may not outlast that.
    row = model.displayRow(plain);
    EXPECT_EQ(row->title, QStringLiteral("Без названия"));
    EXPECT_EQ(row->status, QStringLiteral("Нужно внимание"));
}

TEST_F(RecordingListTest, TakesAnUpdateRowByRowAndKeepsTheSelectionOnItsRecording)
{
    RecordingListView::Content content;
    for (int i = 0; i < 100; ++i)
        content.recordings.push_back(recording(QByteArray::number(i).constData()));
    RecordingListView& view = make(content);
    view.resize(400, 300);
    view.show();
    QSignalSpy reported(&view, &RecordingListView::selectedRecordingIdsChanged);
    view.setSelectedRecordingIds({ "50" });
    view.list()->scrollTo(view.rowsModel()->index(50));
    const int scrolled = view.list()->verticalScrollBar()->value();
    // Without real scrolling the later comparison of the positions would hold by itself.
    ASSERT_GT(scrolled, 0);

    RecordingRowsModel* model = view.rowsModel();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    // Row 70 renamed, row 99 gone, a new recording below the selected one, and
    // row 10 moved to the end; row 20 went into a folder, which no row shows.
    content.recordings[70].title = "Renamed";
    // This changes no text of the row, so it must not count as a data change; only the renamed row
    // may.
    content.recordings[20].folderId = "f1";
    // Rows are renamed by position first, before the removals and moves below shift them. This
    // takes out 99.
    content.recordings.pop_back();
    content.recordings.insert(content.recordings.begin() + 60, recording("new"));
    // Moves the entry at position 10 to the end and shifts those after it up by one. Recording 50
    // goes from 50 to 49, while 70 was first pushed to 71 by the insertion and comes back to 70.
    std::rotate(content.recordings.begin() + 10, content.recordings.begin() + 11, content.recordings.end());
    view.setContent(content);
    // A reset would throw away selection and scroll position, so the update must arrive as single
    // steps.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().data().toString(), QStringLiteral("Renamed"));
    // 100, less the one removed, plus the one inserted.
    EXPECT_EQ(model->rowCount(), 100);
    EXPECT_EQ(model->recordingAt(model->rowCount() - 1)->id, "10");
    // The folder is known to the menu all the same.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("20"));
    ASSERT_NE(item(menu.get(), "Move to Folder"), nullptr);
    // The selection stays on its recording, one row higher now, and the view
    // kept its place; nothing was reported as the user's choice.
    const QModelIndexList selected = view.list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data(RecordingRowsModel::kIdRole).toString(), QStringLiteral("50"));
    EXPECT_EQ(selected.first().row(), 49);
    EXPECT_EQ(view.list()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "50" }));
    EXPECT_TRUE(reported.isEmpty());

    // The arrow keys go on from the selected row.
    QTest::keyClick(view.list(), Qt::Key_Down);
    // The key moves on from 50 to 51, which shows that the current row moved along with the
    // selection and was not left at its old position.
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "51" }));
    EXPECT_EQ(reported.count(), 1);

    // A recording that fails grows a line: the rows below it move down.
    const int next = model->rowOf("52");
    // Recording 52 stands right below the one about to grow, so its top edge moves by exactly the
    // growth. The row number stays valid because nothing is inserted or moved.
    const int before = view.list()->visualRect(model->index(next)).top();
    const int plainHeight = view.list()->sizeHintForIndex(model->index(next)).height();
    // The model keeps the order of the content, so a row found by id is also the position in the
    // vector.
    content.recordings[static_cast<std::size_t>(model->rowOf("51"))].status = RecordingStatus::failed;
    content.recordings[static_cast<std::size_t>(model->rowOf("51"))].failureMessage = "The audio was empty.";
    view.setContent(content);
    const int grown = view.list()->sizeHintForIndex(model->index(model->rowOf("51"))).height() - plainHeight;
    ASSERT_GT(grown, 0);
    EXPECT_EQ(view.list()->visualRect(model->index(next)).top(), before + grown);

    // The host names the earlier selection again: the list follows it, and
    // an update that changes a row in place leaves it there.
    view.setSelectedRecordingIds({ "50" });
    // The changed row is 52, not the selected one: an update next to the selection must not pull
    // it along.
    content.recordings[static_cast<std::size_t>(model->rowOf("52"))].title = "Renamed again";
    view.setContent(content);
    // Naming the same selection once more must change nothing and report nothing.
    view.setSelectedRecordingIds({ "50" });
    const QModelIndexList reselected = view.list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(reselected.size(), 1);
    EXPECT_EQ(reselected.first().data(RecordingRowsModel::kIdRole).toString(), QStringLiteral("50"));
    // The one report is from the arrow key above.
    EXPECT_EQ(reported.count(), 1) << "none of this is the user's choice";
}

TEST_F(RecordingListTest, RowsPaintInBothThemesAndLanguagesWithinTheirSize)
{
    RecordingListView::Content content = threeRecordings();
    // Far wider than the 360 pixel view, so the title has to be cut short for the row to keep
    // within its rectangle.
    content.recordings[1].title = std::string(300, 'W');
    content.recordings[1].durationSeconds = 4000;
    content.recordings[2].status = RecordingStatus::failed;
    content.recordings[2].failureMessage = "The audio could not be processed.";
    content.localRecoveryRecordingIDs.insert("a");
    RecordingListView& view = make(content);
    view.resize(360, 300);
    view.show();
    // One row is painted as selected, so that look is covered in both themes as well.
    view.setSelectedRecordingIds({ "b" });
    for (const SupportedLanguage lang : { SupportedLanguage::english, SupportedLanguage::russian }) {
        language->setLanguage(lang, *defaults);
        for (const bool dark : { false, true }) {
            QPalette palette = view.palette();
            palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(246, 246, 246));
            palette.setColor(QPalette::WindowText, dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
            // Only the palette changes between rounds, so the rows must take their colours from it
            // when they paint.
            view.setPalette(palette);
            // Row rectangles are used as pixel positions in this image, which fits at a device
            // pixel ratio of 1.
            const QImage image = view.list()->viewport()->grab().toImage();
            // Every row drew something of its own inside its rectangle, and
            // nothing below the last one.
            for (int row = 0; row < view.rowsModel()->rowCount(); ++row) {
                const QRect rect = view.list()->visualRect(view.rowsModel()->index(row));
                // Taken from the row's own corner and not from the view, because the selected row
                // may have a different background.
                const QColor background = image.pixelColor(rect.right(), rect.bottom());
                // Counts the sampled points that differ from the background, every second pixel in
                // the left 120 columns, where the title begins. More than 20 are asked for, so a
                // stray line or dot does not pass as text.
                int drawn = 0;
                for (int y = rect.top(); y <= rect.bottom(); y += 2)
                    for (int x = rect.left(); x < rect.left() + 120; x += 2)
                        drawn += image.pixelColor(x, y) != background ? 1 : 0;
                EXPECT_GT(drawn, 20) << row << (dark ? " dark" : " light");
            }
            const QRect last = view.list()->visualRect(view.rowsModel()->index(2));
            // Ten pixels below the third and last row. The whole line must have one colour, which
            // fails if a row paints past its lower edge.
            const QColor empty = image.pixelColor(10, last.bottom() + 10);
            for (int x = 0; x < image.width(); x += 3)
                EXPECT_EQ(image.pixelColor(x, last.bottom() + 10), empty);
        }
    }
}
