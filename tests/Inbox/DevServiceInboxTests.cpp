/*
 * Runs the inbox from end to end against a development service, first through its view model and
 * an item panel, then through the page the main window makes. The fixture logs in and hands the
 * access token to the client before a test begins, so later calls go out as the seeded account.
 * Replies arrive in real time through the event loop, while the panel's pauses end when the
 * virtual clock is advanced.
 */
#include "App/InboxPage.h"
#include "Client/AccountClient.h"
#include "Client/InboxClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxItemDetail.h"
#include "Inbox/InboxView.h"
#include "Inbox/InboxViewModel.h"
#include "MainWindow/MainWindowPages.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/HeldRecordingBackups.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

class DevServiceInbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language manager is shared by the whole process, so the choice is set here rather
        // than assumed from whatever ran before.
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        const auto account = service.seededAccount();
        const auto tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
        client.setAccessToken(QString::fromStdString(tokens.accessToken));
    }
    DevService service;
    // Declared after the service because its initialiser asks the service for its address; members
    // are built in this order and destroyed in reverse.
    APIClient client { service.baseUrl() };
};

} // namespace

TEST_F(DevServiceInbox, NotesLinksAndFilesReachTheInboxAndItemsAreSummarised)
{
    InboxViewModel model(&client, std::nullopt, std::nullopt);
    awaitTask(model.reload());
    EXPECT_FALSE(model.errorMessage());
    const std::size_t recordings = model.rows().size();
    EXPECT_GT(recordings, 0u);

    model.setDraft(QStringLiteral("https://example.com/article"));
    const auto link = awaitTask(model.submitPaste());
    ASSERT_TRUE(link);
    EXPECT_EQ(model.rows().front().id, "item:" + link->id);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plan.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("The plan for the week.");
    // Closing flushes the buffered write, so the upload reads the whole text from disk.
    file.close();
    model.selectUploadFile(path);
    const auto uploaded = awaitTask(model.uploadSelectedFile());
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->kind, InboxSourceKind::item);
    awaitTask(model.selectSourceKind(InboxSourceKind::item));
    // Two are left by the filter, the link and the text file; the recordings counted earlier drop
    // out.
    EXPECT_EQ(model.rows().size(), 2u);

    // The link's item is read, then summarised, one step per fetch.
    VirtualClock clock;
    InboxItemDetail::Services services;
    services.client = &client;
    services.clock = &clock;
    InboxItemDetail panel(QString::fromStdString(link->id), std::move(services));
    auto poll = panel.loadAndPoll({});
    // The first fetch needs no clock, so the panel can be seen between two steps: it stays at
    // "summarizing" until two virtual seconds pass.
    ASSERT_TRUE(FakeService::waitUntil([&] { return panel.item().has_value(); }));
    EXPECT_EQ(panel.item()->status, "summarizing");
    clock.advance(2s);
    awaitTask(std::move(poll));
    EXPECT_EQ(panel.item()->status, "ready");
    ASSERT_TRUE(panel.item()->summary);
    EXPECT_TRUE(panel.item()->summary->summary);

    auto create = panel.createSummaryAudio();
    for (int i = 0; i < 3; ++i) {
        // A condition that is never true makes the wait last its full 50 ms, giving the pending
        // reply time to arrive before the clock moves again.
        FakeService::waitUntil([] { return false; }, 50);
        clock.advance(2s);
    }
    awaitTask(std::move(create));
    ASSERT_TRUE(panel.item()->summaryAudio);
    EXPECT_EQ(panel.item()->summaryAudio->status, "succeeded");
    EXPECT_FALSE(awaitTask(client.inbox().downloadItemSummaryAudio(QString::fromStdString(link->id))).isEmpty());

    awaitTask(client.inbox().deleteItem(QString::fromStdString(link->id)));
    // The deletion went straight through the client, past the model, so the rows change after a
    // reload: two items less one.
    awaitTask(model.reload());
    EXPECT_EQ(model.rows().size(), 1u);
}

TEST_F(DevServiceInbox, TheMainWindowsInboxPageTakesNewInputs)
{
    SectionPageRequest request;
    request.kind = SectionPageKind::inbox;
    request.client = &client;
    request.language = &LanguageManager::shared();
    request.initialSourceKind = InboxSourceKind::recording;
    MainWindowPageEvents pageEvents;
    request.pageEvents = &pageEvents;
    // The events and the backups are declared before the page, so they outlive it when the test
    // ends.
    test::HeldRecordingBackups backups;
    std::unique_ptr<QWidget> page(makeInboxPage(request, backups, nullptr));
    auto* inbox = qobject_cast<InboxView*>(page.get());
    ASSERT_TRUE(inbox);
    page->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return !inbox->model().rows().empty() && !inbox->model().isLoading(); }));
    EXPECT_EQ(inbox->model().sourceKind(), InboxSourceKind::recording);
    const InboxRow first = inbox->model().rows().front();
    inbox->selectRow(first);
    // A recording opens the library's recording page.
    ASSERT_TRUE(inbox->detailWidget());
    // Comparing the class name as text needs no header of that view; the name includes its
    // namespace.
    EXPECT_STREQ(inbox->detailWidget()->metaObject()->className(), "vell::RecordingDetailView");

    request.initialSourceKind = std::nullopt;
    request.pendingDetail = InboxDetailRef { InboxSourceKind::chat, "thread-1" };
    bool consumed = false;
    QObject::connect(&pageEvents, &MainWindowPageEvents::pendingDetailConsumed, [&consumed] { consumed = true; });
    // Updates the page in place, so the inbox pointer stays good, and the pending detail must be
    // consumed before this call returns.
    updateInboxPage(page.get(), request);
    EXPECT_TRUE(consumed);
    ASSERT_TRUE(inbox->detailWidget());
    EXPECT_STREQ(inbox->detailWidget()->metaObject()->className(), "vell::CompanionView");
    // The assistant panel goes by the locale the page hands it, and follows a switch of the choice.
    auto* chatTitle = inbox->detailWidget()->findChild<QLabel*>(QStringLiteral("vell-header-title"));
    ASSERT_TRUE(chatTitle);
    EXPECT_EQ(chatTitle->text(), QStringLiteral("Ask Vell"));
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(chatTitle->text(), QStringLiteral("Спроси Vell"));
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    EXPECT_EQ(chatTitle->text(), QStringLiteral("Ask Vell"));
    ASSERT_TRUE(FakeService::waitUntil([&] { return !inbox->model().sourceKind() && !inbox->model().isLoading(); }));
}
