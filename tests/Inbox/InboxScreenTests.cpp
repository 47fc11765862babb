/*
 * Runs the whole inbox screen against a fake service and checks how the list, the detail beside
 * it, the create panel and the error row act on each other. The fixture supplies the service, the
 * clock, the presenter and simple labels as recording and chat pages, and counts the signals the
 * screen sends out. A test sets the replies first, then builds the screen, and then acts through
 * its methods, new inputs or dropped files. Work started by an input or a drop finishes later, so
 * the tests wait for a visible result before they check further.
 */
#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxItemDetail.h"
#include "Inbox/InboxPresenter.h"
#include "Inbox/InboxTestSupport.h"
#include "Inbox/InboxView.h"
#include "Inbox/InboxViewModel.h"
#include "Inbox/InlineMessageRow.h"
#include "support/AwaitTask.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Answers the screen's questions without opening a dialog: the picker is counted and returns
// whatever `pickedFile` holds, and a deletion is confirmed at once.
class PickingPresenter final : public InboxPresenter {
public:
    QCoro::Task<std::optional<QString>> chooseUploadFile(QWidget*) override
    {
        ++pickerOpened;
        co_return pickedFile;
    }
    QCoro::Task<bool> confirmDeleteItem(QWidget*) override { co_return true; }
    void openUrl(const QUrl&) override { }
    std::optional<QString> pickedFile;
    int pickerOpened = 0;
};

// The screen gets plain pointers to the client, the presenter and the clock. They are members
// here, while each test keeps its screen in a local variable, so the screen is gone before they
// are.
class InboxScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is shared by the whole process, and the texts expected below are English,
        // so it is set before each test.
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }
    InboxView::Inputs inputs()
    {
        InboxView::Inputs in;
        in.folders = { Folder { "f1", "Work", {} } };
        return in;
    }
    // Builds the screen without showing it; tests that ask for visibility call show() themselves.
    // The counters are connected after construction and miss anything the constructor sends out.
    std::unique_ptr<InboxView> makeScreen(InboxView::Inputs in)
    {
        InboxView::Services services;
        services.client = client.get();
        services.presenter = &presenter;
        services.item.clock = &clock;
        // A label with a fixed object name takes the place of the real page, so a test can tell by
        // the name which kind of detail is open. The parent it is given owns it.
        services.makeRecordingPage = [](const QString& id, const std::vector<Folder>&, InboxRecordingPageEvents&,
                                         QWidget* parent) -> QWidget* {
            auto* page = new QLabel(QStringLiteral("recording ") + id, parent);
            page->setObjectName(QStringLiteral("test-recording-page"));
            return page;
        };
        // Keeps the page pointer next to the folder count, so a test can see that the open page
        // was updated and not replaced by another.
        services.updateRecordingPage = [this](QWidget* page, const std::vector<Folder>& folders) {
            recordingPageFolders.emplace_back(page, folders.size());
        };
        services.makeChatPage = [](const QString& id, const std::vector<Recording>&, QWidget* parent) -> QWidget* {
            auto* page = new QLabel(QStringLiteral("chat ") + id, parent);
            page->setObjectName(QStringLiteral("test-chat-page"));
            return page;
        };
        auto screen = std::make_unique<InboxView>(std::move(in), std::move(services));
        QObject::connect(screen.get(), &InboxView::startRecordingRequested, [this] { ++recordings; });
        QObject::connect(screen.get(), &InboxView::pendingDetailConsumed, [this] { ++consumed; });
        QObject::connect(screen.get(), &InboxView::libraryChanged, [this] { ++libraryChanges; });
        screen->resize(1100, 700);
        return screen;
    }
    // The file is closed and its content written when `file` goes out of scope, so the returned
    // path is ready to be read. The temporary folder is removed with the fixture.
    QString writeFile(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
        return path;
    }
    // Both events point to the local `data`. That is enough because sendEvent() returns after the
    // widget has handled the event, but a handler has to take the paths before it returns.
    void drop(QWidget* target, const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        // The application delivers a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    std::optional<QString> errorRowText(InboxView& screen)
    {
        // Asks isHidden() and not isVisible(): in a screen that was never shown every child counts
        // as not visible, while isHidden() tells whether the row itself was hidden.
        auto* row = screen.findChild<InlineMessageRow*>(QStringLiteral("mac-inbox-error-row"));
        if (!row || row->isHidden())
            return std::nullopt;
        return row->message();
    }
    FakeService fake;
    VirtualClock clock;
    QTemporaryDir folder;
    PickingPresenter presenter;
    std::unique_ptr<APIClient> client;
    int recordings = 0;
    int libraryChanges = 0;
    int consumed = 0;
    // Each open recording page handed new folders, with their count.
    std::vector<std::pair<QWidget*, std::size_t>> recordingPageFolders;
};

} // namespace

TEST_F(InboxScreenTest, APendingDetailOffThePageOpensAtOnceAndIsConsumedOnEveryRowsChange)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "1") }));
    fake.on("GET", QStringLiteral("/api/items/*")).reply(200, itemJson("1"));
    auto in = inputs();
    // The loaded page lists item:1 alone, so the detail cannot be found among the rows and has to
    // open from the reference itself.
    in.pendingDetail = InboxDetailRef { InboxSourceKind::chat, "elsewhere" };
    auto screen = makeScreen(std::move(in));
    awaitTask(screen->appear());
    ASSERT_TRUE(screen->selectedDetail());
    EXPECT_EQ(screen->selectionKey(), QStringLiteral("chat:elsewhere"));
    ASSERT_TRUE(screen->detailWidget());
    EXPECT_EQ(screen->detailWidget()->objectName(), QStringLiteral("test-chat-page"));
    // How often the first load reports is left open here. The reload below is held to exactly one
    // more report, and the detail must stay open through it.
    EXPECT_GE(consumed, 1);
    const int before = consumed;
    // The next page holds another item, so the reload really changes the rows.
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "2") }));
    awaitTask(screen->model().reload());
    EXPECT_EQ(consumed, before + 1);
    EXPECT_EQ(screen->selectionKey(), QStringLiteral("chat:elsewhere"));
}

TEST_F(InboxScreenTest, DroppingTwoFilesUploadsNothingAndOneFileOpensItsNewItem)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "u1", "notes") }));
    fake.on("POST", QStringLiteral("/api/items/upload")).reply(201, itemJson("u1"));
    fake.on("GET", QStringLiteral("/api/items/*")).reply(200, itemJson("u1"));
    auto screen = makeScreen(inputs());
    // Two files are refused as a whole: neither becomes the chosen upload and no detail opens.
    drop(screen.get(), { writeFile(QStringLiteral("a.txt")), writeFile(QStringLiteral("b.txt")) });
    EXPECT_EQ(errorRowText(*screen), QStringLiteral("Drop one file at a time."));
    EXPECT_FALSE(screen->model().selectedUploadFile());
    EXPECT_FALSE(screen->selectedDetail());

    drop(screen.get(), { writeFile(QStringLiteral("notes.txt")) });
    // The drop returns while the upload is still running. The library change marks its end, after
    // which the new item is selected. The count of one request also covers the refused drop before
    // it.
    ASSERT_TRUE(FakeService::waitUntil([&] { return libraryChanges == 1; }));
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/items/upload")).size(), 1);
    EXPECT_EQ(screen->selectionKey(), QStringLiteral("item:u1"));
    EXPECT_TRUE(qobject_cast<InboxItemDetail*>(screen->detailWidget()));
}

TEST_F(InboxScreenTest, AFileActionWhileAnotherRunsIsRefusedAndAskOnlyClosesTheComposer)
{
    // The gate holds back the reply to the upload, which keeps the upload phase running for as
    // long as the test needs it.
    auto gate = std::make_shared<FakeGate>();
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({}));
    fake.on("POST", QStringLiteral("/api/items/upload")).reply(FakeResponse::json(201, itemJson("u1")).after(gate));
    auto screen = makeScreen(inputs());
    auto upload = screen->handlePickedFile(writeFile(QStringLiteral("a.txt")));
    ASSERT_TRUE(screen->model().uploadPhase().isRunning());
    // The composer is opened during the upload so that the refused drop can be seen to leave it
    // open and show nothing but the message.
    screen->openPasteComposer();
    drop(screen.get(), { writeFile(QStringLiteral("b.txt")) });
    EXPECT_EQ(errorRowText(*screen), QStringLiteral("Wait for the current Inbox action to finish."));
    EXPECT_EQ(screen->activeCreateMode(), InboxCreateMode::paste);
    // The refusal has to come before the picker opens, or the user would choose a file for
    // nothing.
    screen->uploadAction();
    EXPECT_EQ(presenter.pickerOpened, 0);
    // While the upload runs, asking closes the composer and goes no further: no chat is created.
    // The task still ends, so it can be awaited with the gate closed.
    awaitTask(screen->askAction());
    EXPECT_FALSE(screen->activeCreateMode());
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("/api/companion/chats")).isEmpty());
    // The gate has to open before the upload is awaited, since the reply it waits for would
    // otherwise not come.
    gate->open();
    awaitTask(std::move(upload));
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/items/upload")).size(), 1);
    EXPECT_EQ(libraryChanges, 1);
}

TEST_F(InboxScreenTest, TheUploadActionPicksThroughThePresenterAndTheDeletedItemReturnsToTheCreatePanel)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "u1") }));
    fake.on("POST", QStringLiteral("/api/items/upload")).reply(201, itemJson("u1"));
    fake.on("GET", QStringLiteral("/api/items/*")).reply(200, itemJson("u1"));
    fake.on("DELETE", QStringLiteral("/api/items/*")).reply(204, "");
    presenter.pickedFile = writeFile(QStringLiteral("report.pdf"));
    auto screen = makeScreen(inputs());
    // isVisible() is true only for a widget whose parents are all shown, so the checks at the end
    // need the screen on display.
    screen->show();
    screen->uploadAction();
    ASSERT_TRUE(FakeService::waitUntil([&] { return libraryChanges == 1; }));
    auto* panel = qobject_cast<InboxItemDetail*>(screen->detailWidget());
    ASSERT_TRUE(panel);
    // The new panel is open before its item has arrived. Waiting here makes sure that the deletion
    // acts on a loaded item.
    ASSERT_TRUE(FakeService::waitUntil([&] { return panel->item().has_value(); }));
    auto* status = screen->findChild<QWidget*>(QStringLiteral("mac-inbox-upload-status"));
    ASSERT_TRUE(status);
    awaitTask(panel->deleteCurrentItem());
    // The first library change came from the upload, the second comes from the deletion. With the
    // item gone, the screen has neither a selection nor a detail widget.
    ASSERT_TRUE(FakeService::waitUntil([&] { return libraryChanges == 2; }));
    EXPECT_FALSE(screen->selectedDetail());
    EXPECT_FALSE(screen->detailWidget());
    auto* create = screen->findChild<QWidget*>(QStringLiteral("mac-inbox-create-panel"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isVisible());
    // The finished upload's status row stays with the create panel.
    EXPECT_TRUE(status->isVisible());
}

TEST_F(InboxScreenTest, HeaderFilterAndFolderChanges)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "1") }));
    auto in = inputs();
    // No folder in the inputs has this id. The title falls back to "Inbox", yet the id is still
    // sent with the request, so the list is not widened to everything.
    in.folderId = QStringLiteral("nowhere");
    auto screen = makeScreen(in);
    awaitTask(screen->appear());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("mac-inbox-title"))->text(), QStringLiteral("Inbox"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("mac-inbox-subtitle"))->text(),
        QStringLiteral("Recordings, materials, and Vell agent threads in one place"));
    EXPECT_EQ(queryOf(fake.requests().last(), "folder_id"), QStringLiteral("nowhere"));
    auto* filter = screen->findChild<QWidget*>(QStringLiteral("mac-inbox-source-filter"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Source"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("mac-inbox-source-chat"))->parentWidget(), filter);
    // A source is chosen first so that the folder change has something to undo: opening "f1"
    // clears the filter, and the last request carries no source_kind.
    awaitTask(screen->selectSourceKind(InboxSourceKind::chat));
    EXPECT_EQ(screen->model().sourceKind(), InboxSourceKind::chat);
    in.folderId = QStringLiteral("f1");
    screen->setInputs(in);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !screen->model().sourceKind().has_value(); }));
    ASSERT_TRUE(FakeService::waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("mac-inbox-title"))->text(), QStringLiteral("Work"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("mac-inbox-subtitle"))->text(),
        QStringLiteral("Recordings, materials, and Vell agent threads in this folder"));
    EXPECT_FALSE(hasQuery(fake.requests().last(), "source_kind"));
    EXPECT_EQ(libraryChanges, 0);

    // A reload hides the table behind the progress indicator until it ends.
    auto gate = std::make_shared<FakeGate>();
    fake.on("GET", QStringLiteral("/api/inbox")).reply(FakeResponse::json(200, inboxPageJson({})).after(gate));
    // The task has started and waits at the gate, so the list can be looked at in the middle of a
    // reload.
    auto reload = screen->model().reload();
    QWidget* loading = screen->findChild<QWidget*>(QStringLiteral("mac-inbox-loading"));
    auto* list = qobject_cast<QStackedWidget*>(loading->parentWidget());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentWidget(), loading);
    // A spinner, heard as a progress bar of no known end, by its name.
    auto* indicator = loading->findChild<QWidget*>(QStringLiteral("mac-inbox-loading-indicator"));
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Loading..."));
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(indicator);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->role(), QAccessible::ProgressBar);
    gate->open();
    awaitTask(std::move(reload));
    EXPECT_EQ(list->currentWidget()->objectName(), QStringLiteral("mac-inbox-empty-state"));
}

// Opening another folder closes what the old one showed; a folder created
// meanwhile reaches the recording still open; an empty folder says so.
TEST_F(InboxScreenTest, AnotherFolderClosesTheOpenDetailAndNewFoldersReachTheOpenRecording)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("recording", "r") }));
    auto in = inputs();
    in.folderId = QStringLiteral("f1");
    auto screen = makeScreen(in);
    awaitTask(screen->appear());
    screen->selectRow(screen->model().rows().front());
    QWidget* page = screen->detailWidget();
    ASSERT_TRUE(page);

    // A longer folder list under the same folder id must leave the open recording alone. The page
    // is told about 2 folders and is the same widget as before.
    in.folders.push_back(Folder { "f2", "Clients", {} });
    screen->setInputs(in);
    ASSERT_EQ(recordingPageFolders.size(), 1u);
    EXPECT_EQ(recordingPageFolders.front(), std::make_pair(page, std::size_t { 2 }));
    EXPECT_EQ(screen->selectionKey(), QStringLiteral("recording:r"));
    screen->setInputs(in);
    EXPECT_EQ(recordingPageFolders.size(), 1u) << "the same folders again reach the page once";

    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({}));
    in.folderId = QStringLiteral("f2");
    screen->setInputs(in);
    // Checked before any waiting: the selection goes with the change of folder itself, not with
    // the arrival of the new list.
    EXPECT_FALSE(screen->selectionKey());
    ASSERT_TRUE(FakeService::waitUntil([&] { return !screen->model().isLoading(); }));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("mac-inbox-empty-title"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("This Folder Is Empty"));
    // The label that already exists has to change its words at once, with no reload and no new
    // inputs. English is set again afterwards because the setting outlasts this screen.
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(empty->text(), QStringLiteral("Папка пуста"));
    LanguageManager::shared().setLanguage(SupportedLanguage::english);

    // Without a folder the same label speaks of the inbox, so its text depends on the inputs as
    // well as on the language.
    in.folderId.reset();
    screen->setInputs(in);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_EQ(empty->text(), QStringLiteral("Inbox Is Empty"));
}

// A list that failed to load is not an empty inbox: the error stands alone.
TEST_F(InboxScreenTest, AFailedLoadShowsItsErrorAndNoEmptyState)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(500, R"({"detail":"down"})");
    auto screen = makeScreen(inputs());
    // Without this the empty state would count as not visible in any case, and the check below
    // would prove nothing.
    screen->show();
    awaitTask(screen->appear());
    ASSERT_TRUE(FakeService::waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_TRUE(errorRowText(*screen));
    auto* empty = screen->findChild<QWidget*>(QStringLiteral("mac-inbox-empty-state"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible());

    // Once the list loads, an empty one says so.
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({}));
    // A successful load has to take the old error away as well as bring the empty state back.
    awaitTask(screen->model().reload());
    EXPECT_FALSE(errorRowText(*screen));
    EXPECT_TRUE(empty->isVisible());
}

TEST_F(InboxScreenTest, SelectingRowsBuildsFreshDetailsAndRecordingsOpenTheLibraryPage)
{
    fake.on("GET", QStringLiteral("/api/inbox"))
        .reply(200,
            inboxPageJson({ inboxRowJson("item", "1"), inboxRowJson("item", "2"), inboxRowJson("recording", "r") }));
    fake.on("GET", QStringLiteral("/api/items/*")).reply(200, itemJson("1"));
    auto screen = makeScreen(inputs());
    awaitTask(screen->appear());
    // A copy of the rows, so the entries stay valid whatever the model does with its own list
    // while rows are being selected.
    const auto rows = screen->model().rows();
    screen->selectRow(rows[0]);
    QWidget* first = screen->detailWidget();
    // Selecting the open row again keeps its widget, and with it whatever state the panel holds.
    // Another row gets a widget of its own.
    screen->selectRow(rows[0]);
    EXPECT_EQ(screen->detailWidget(), first);
    screen->selectRow(rows[1]);
    EXPECT_NE(screen->detailWidget(), first);
    screen->selectRow(rows[2]);
    ASSERT_TRUE(screen->detailWidget());
    EXPECT_EQ(screen->detailWidget()->objectName(), QStringLiteral("test-recording-page"));
    EXPECT_EQ(screen->selectionKey(), QStringLiteral("recording:r"));
}

// A file imported from the main window reaches the library first; the inbox
// on screen lists it as soon as the library hands the page its new recordings,
// lists it again when the library has it ready, and inputs with the same
// recordings load nothing again.
TEST_F(InboxScreenTest, ANewRecordingInTheLibraryReloadsTheInboxAtOnce)
{
    // The replies are used up in order, one for each request: an empty list, the recording in
    // processing, then the same recording ready. A reload too many would shift the later checks.
    fake.on("GET", QStringLiteral("/api/inbox"))
        .reply(200, inboxPageJson({}))
        .reply(200, inboxPageJson({ inboxRowJson("recording", "r1", "imported.m4a", "processing") }))
        .reply(200, inboxPageJson({ inboxRowJson("recording", "r1", "imported.m4a", "ready") }));
    auto in = inputs();
    auto screen = makeScreen(in);
    awaitTask(screen->appear());
    EXPECT_TRUE(screen->model().rows().empty());
    // Counts list requests from the start of the test, so 1 is the first load and each reload adds
    // one.
    const auto listed = [&] { return fake.requests("GET", QStringLiteral("/api/inbox")).size(); };
    ASSERT_EQ(listed(), 1);

    screen->setInputs(in);
    // Gives a reload that should not have started the chance to show itself before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), 1) << "the same recordings";

    // Just the id is set; the status keeps its default. The new entry in the recordings is what
    // sets off the reload.
    Recording imported;
    imported.id = "r1";
    in.recordings = { imported };
    screen->setInputs(in);
    ASSERT_TRUE(FakeService::waitUntil([&] { return screen->model().rows().size() == 1; }));
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(libraryChanges, 0) << "the library is not asked to refresh again";
    EXPECT_EQ(screen->model().rows().front().status, InboxStatus::processing);

    // Uploaded and processed: the same recording, ready now. The row stops
    // saying "Processing" without the user leaving the inbox.
    in.recordings.front().status = RecordingStatus::ready;
    screen->setInputs(in);
    // Both conditions are needed: a request is counted once it reaches the service, when its reply
    // may not yet be in the model. Reading the row after the count alone could still find
    // "processing".
    ASSERT_TRUE(FakeService::waitUntil([&] { return listed() == 3 && !screen->model().isLoading(); }));
    EXPECT_EQ(screen->model().rows().front().status, InboxStatus::ready);
    screen->setInputs(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), 3) << "nothing changed";
}
