#include "Recording/RecordingListView.h"
#include "Recording/RecordingRowView.h"
#include "Recording/RecordingViewFixture.h"
#include "Shell/DesignSystem.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace vell;
using namespace vell::test;

namespace {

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

class RecordingListTest : public RecordingViewFixture {
protected:
    QStringList calls;
    std::unique_ptr<RecordingListView> list;

    RecordingListView& make(RecordingListView::Content content)
    {
        RecordingListView::Actions actions;
        auto log = [this](const char* name) {
            return [this, name](const QStringList& ids) {
                QStringList sorted = ids;
                sorted.sort();
                calls << QLatin1String(name) + QLatin1Char(' ') + sorted.join(',');
            };
        };
        actions.onTrash = log("trash");
        actions.onRestore = log("restore");
        actions.onPermanentDelete = log("delete");
        actions.onMoveToFolder = [this](const QStringList& ids, const std::optional<QString>& folderId) {
            QStringList sorted = ids;
            sorted.sort();
            calls << QStringLiteral("move ") + sorted.join(',') + QLatin1Char(' ') + folderId.value_or("-");
        };
        actions.onRequestRename = [this](const QString& id) { calls << QStringLiteral("rename ") + id; };
        list = std::make_unique<RecordingListView>(actions, *language, presenter);
        list->setContent(std::move(content));
        return *list;
    }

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
    view.setSelectedRecordingIds({ "a", "hidden" });

    // A row outside the selection: that row alone, selection unchanged.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("c"));
    EXPECT_TRUE(item(menu.get(), "Rename…")->isEnabled());
    item(menu.get(), "Move to Trash")->trigger();
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "a", "hidden" }));

    // A selected row: the whole selection, even what is not shown.
    menu.reset(view.contextMenuFor("a"));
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
    EXPECT_EQ(texts(menu.get()), (QStringList { "Rename…", "Move to Trash" }));

    menu.reset(view.contextMenuFor("b"));
    QAction* move = item(menu.get(), "Move to Folder");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(texts(move->menu()), (QStringList { "Remove from Folder" }));
    move->menu()->actions().front()->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("move b -"));

    content.folders = { folder("f1", "Work & Life"), folder("f2", "Home") };
    view.setContent(content);
    menu.reset(view.contextMenuFor("a"));
    move = item(menu.get(), "Move to Folder");
    // A folder name keeps its "&" when shown.
    EXPECT_EQ(texts(move->menu()), (QStringList { "Work && Life", "Home" }));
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
    for (QAction* action : menu->actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        if (action->menu()) {
            for (QAction* inner : action->menu()->actions())
                EXPECT_FALSE(inner->isEnabled());
        }
    }
    view.deleteCommand();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(RecordingListTest, DeleteKeyTrashesOrAsksBeforeDeletingForGood)
{
    RecordingListView& view = make(threeRecordings());
    view.deleteCommand();
    EXPECT_TRUE(calls.isEmpty());

    // The user selects two rows and presses Delete.
    QSignalSpy selection(&view, &RecordingListView::selectedRecordingIdsChanged);
    view.list()->item(0)->setSelected(true);
    view.list()->item(2)->setSelected(true);
    EXPECT_EQ(view.selectedRecordingIds(), (QSet<QString> { "a", "c" }));
    EXPECT_FALSE(selection.isEmpty());
    QTest::keyClick(view.list(), Qt::Key_Delete);
    EXPECT_EQ(calls, (QStringList { "trash a,c" }));
    EXPECT_TRUE(presenter.asked.isEmpty());

    RecordingListView::Content trash = threeRecordings();
    trash.isTrash = true;
    view.setContent(trash);
    QTest::keyClick(view.list(), Qt::Key_Delete);
    ASSERT_EQ(presenter.asked, (QStringList { "permanentDelete 2" }));
    presenter.confirm(false);
    QTest::qWait(20);
    EXPECT_EQ(calls.size(), 1);

    // Asked about a and c; confirmed after the selection moved on.
    view.deleteCommand();
    view.setSelectedRecordingIds({ "b" });
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.last(), QStringLiteral("delete a,c"));

    // The trash menu: Restore, and Delete Permanently, which asks too.
    std::unique_ptr<QMenu> menu(view.contextMenuFor("b"));
    EXPECT_EQ(texts(menu.get()), (QStringList { "Restore", "Delete Permanently" }));
    item(menu.get(), "Restore")->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("restore b"));
    item(menu.get(), "Delete Permanently")->trigger();
    EXPECT_EQ(presenter.asked.last(), QStringLiteral("permanentDelete 1"));
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return calls.last() == QStringLiteral("delete b"); }));
}

TEST_F(RecordingListTest, RowShowsTitleStatusDurationAndFailure)
{
    struct Case {
        RecordingStatus status;
        bool local;
        bool permanent;
        const char* label; // empty: none
        bool red;
    };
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
    for (const Case& c : cases) {
        Recording r = recording("a");
        r.status = c.status;
        RecordingRowView row(r, c.local, c.permanent, *language);
        EXPECT_EQ(row.status()->isHidden(), QByteArray(c.label).isEmpty()) << c.label;
        EXPECT_EQ(row.status()->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(row.status()->palette().color(QPalette::WindowText),
            c.red ? design::red() : design::textSecondary(row.palette()))
            << c.label;
    }

    Recording untitled = recording("a");
    untitled.title.reset();
    untitled.durationSeconds = 3725;
    untitled.status = RecordingStatus::failed;
    RecordingRowView row(untitled, false, false, *language);
    EXPECT_EQ(row.title()->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(row.duration()->text(), QStringLiteral("62:05"));
    EXPECT_TRUE(row.failure()->isHidden());
    EXPECT_EQ(row.minimumHeight(), 48);

    untitled.failureMessage = "The audio could not be <b>processed</b>.";
    untitled.durationSeconds = 0;
    RecordingRowView failed(untitled, false, false, *language);
    EXPECT_FALSE(failed.failure()->isHidden());
    EXPECT_EQ(failed.failure()->text(), QStringLiteral("The audio could not be <b>processed</b>."));
    EXPECT_EQ(failed.failure()->textFormat(), Qt::PlainText);
    EXPECT_EQ(failed.minimumHeight(), 68);
    EXPECT_TRUE(failed.duration()->isHidden());

    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(row.title()->text(), QStringLiteral("Без названия"));
    EXPECT_EQ(row.status()->text(), QStringLiteral("Нужно внимание"));
}
