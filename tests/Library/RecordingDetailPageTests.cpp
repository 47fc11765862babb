/*
 * Drives a RecordingDetailView through clicks, keys and its public calls, against a scripted
 * FakeService and a fake presenter that answers questions and records what was copied or shared. A
 * page loads when it is shown, so tests script the replies first, then show the page and wait for
 * its detail. Polling and the short Copied marks run on the VirtualClock and move only when a test
 * advances it. The language is one setting shared by the whole process, so tests that compare
 * texts set it to English. The cases without the fixture check text functions and the share menu
 * directly.
 */
#include "Backup/PendingRecordingNotifier.h"
#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryTestSupport.h"
#include "Library/RecordingDetailContent.h"
#include "Library/RecordingDetailDialogPresenter.h"
#include "Library/RecordingDetailPresenter.h"
#include "Library/RecordingDetailTexts.h"
#include "Library/RecordingDetailView.h"
#include "Library/RecordingDetailViewModel.h"
#include "Library/RecordingTitleEditor.h"
#include "Library/RecordingTitleLabel.h"
#include "Library/TranscriptSegmentsModel.h"
#include "Library/TranscriptSegmentsView.h"
#include "Recording/RecordingViewFakes.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/HeldRecordingBackups.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

// extra goes in unchanged before the closing brace, so it must begin with a comma and hold
// complete members, such as ,"title":"Standup".
QByteArray detailJson(const char* id, const char* status, QByteArray extra = {})
{
    return QByteArray(R"({"id":")") + id + R"(","type":"meeting","status":")" + status
        + R"(","created_at":"2025-01-31T09:30:00Z")" + extra + "}";
}

// Answers the page's questions at once from its fields and notes in asked which ones came, in
// order. A test sets the answer before it triggers the action.
class FakeDetailPresenter final : public RecordingDetailPresenter {
public:
    // Nothing is awaited inside, so the answer is there without a dialog or a turn of the event
    // loop.
    QCoro::Task<bool> confirmDelete(QWidget*, bool permanently) override
    {
        asked << (permanently ? QStringLiteral("deleteForever") : QStringLiteral("trash"));
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<QString>> chooseExportFile(QWidget*, QString proposedName, QString extension) override
    {
        // One entry holds the proposed name and the extension, for example export Q1_Q2.md md.
        asked << QStringLiteral("export ") + proposedName + QLatin1Char(' ') + extension;
        std::optional<QString> answer = exportPath;
        co_return answer;
    }
    void showShareMenu(QWidget* anchor, QUrl link) override
    {
        shared << link;
        // Keeps the name and not the pointer, so the check does not depend on the anchor still
        // existing.
        shareAnchor = anchor ? anchor->objectName() : QString();
    }
    void copyText(const QString& text) override { clipboard = text; }

    QStringList asked;
    bool confirmAnswer = true;
    // Empty stands for a cancelled file dialog, which is how each test starts.
    std::optional<QString> exportPath;
    QList<QUrl> shared;
    QString shareAnchor;
    std::optional<QString> clipboard;
};

// The labelled and the icon-only action bar hold buttons with the same object names, so plain
// findChild may return the one that is hidden. isVisibleTo asks whether the child would show if
// root did, so the answer does not depend on root being on screen. Null means no visible match.
template <class T> T* visibleChild(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// Pages are local to the test bodies, so they are destroyed before the fixture members that their
// environment is made from.
class DetailPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }
    // Runs even when a test stops at a failed ASSERT, so a language change cannot leak into the
    // next test.
    void TearDown() override { LanguageManager::shared().setLanguage(SupportedLanguage::english); }

    std::unique_ptr<RecordingDetailView> makePage(RecordingDetailView::Mode mode = RecordingDetailView::Mode::active,
        std::optional<RecordingDetail> initial = std::nullopt, std::vector<Folder> folders = {})
    {
        // Gives an empty player: summary audio is not played in these tests.
        auto factory = [](QByteArray) -> QCoro::Task<std::unique_ptr<SummaryAudioPlaying>> {
            co_return std::unique_ptr<SummaryAudioPlaying>();
        };
        // The model gets the same clock and backups as the page below, so one advance moves the
        // timers of both.
        auto model = std::make_unique<RecordingDetailViewModel>(initial, factory, clock, noBackups);
        RecordingDetailView::Environment env { *client, LanguageManager::shared(), presenter, views, clock, notifier,
            noBackups };
        // The id is fixed to r1, so routes under /api/recordings/r1 are the ones a page asks for.
        auto page = std::make_unique<RecordingDetailView>(
            "r1", mode, std::move(folders), env, std::nullopt, std::move(model));
        // Wide enough for the action bar with labels; tests that need a narrower page resize it
        // again.
        page->resize(1000, 700);
        return page;
    }

    // Takes the first stacked widget that findChild reaches, which must be the one switching
    // between loading, error, not found and content. Another stack placed ahead of it would
    // mislead the tests.
    QWidget* shownState(RecordingDetailView& page) { return page.findChild<QStackedWidget*>()->currentWidget(); }

    bool waitForDetail(RecordingDetailView& page)
    {
        // True means a detail is present, not that it is fresh: a page built with an initial
        // detail passes at once.
        return FakeService::waitUntil([&] { return page.viewModel().recordingDetail().has_value(); });
    }

    FakeService fake;
    VirtualClock clock;
    std::unique_ptr<APIClient> client;
    FakeDetailPresenter presenter;
    test::HeldRecordingBackups noBackups;
    FakeRecordingViewPresenter views;
    PendingRecordingNotifier notifier;
};

// Takes one page through its states: loading, load error, loading again after a retry, then the
// content.
TEST_F(DetailPageTest, LoadingFailureRetryAndNotFound)
{
    // Never shown: nothing loads, and the page says the recording is not there.
    auto idle = makePage();
    EXPECT_EQ(shownState(*idle)->objectName(), "recording-detail-not-found");

    auto gate = std::make_shared<FakeGate>();
    int gets = 0;
    // The first request waits at the gate and then fails; from the second on the recording is
    // returned.
    fake.on("GET", "/api/recordings/r1").handle([&gets, gate](const RecordedRequest&) {
        ++gets;
        if (gets == 1)
            return FakeResponse::json(500, R"({"detail":"down"})").after(gate);
        return FakeResponse::json(200, detailJson("r1", "ready", R"(,"title":"Standup")"));
    });
    auto page = makePage();
    page->show();
    // The gate is closed, so the page cannot leave this state before it is checked.
    EXPECT_EQ(shownState(*page)->objectName(), "recording-detail-loading");
    EXPECT_EQ(page->findChild<QLabel*>("recording-detail-loading-text")->text(), "Loading...");
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return page->viewModel().error().has_value(); }));
    // An error may be set while loading is still on, so the state is checked only when loading has
    // ended too.
    FakeService::waitUntil([&] { return !page->viewModel().isLoading(); });
    ASSERT_EQ(shownState(*page)->objectName(), "recording-detail-load-error");
    page->findChild<QPushButton*>("recording-detail-load-error-retry")->click();
    // The click alone brings the loading state back, before the second reply is in.
    EXPECT_EQ(shownState(*page)->objectName(), "recording-detail-loading");
    ASSERT_TRUE(waitForDetail(*page));
    EXPECT_EQ(shownState(*page)->objectName(), "recording-detail-root");
    EXPECT_EQ(page->findChild<QLabel*>("recording-title")->text(), "Standup");
}

// A page given a detail up front shows it without a loading state and still fetches a fresh one
// behind it.
TEST_F(DetailPageTest, InitialDetailShowsAtOnceAndSyncNoticesReloadOnlyThisRecording)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", R"(,"title":"Fresh")"));
    // Decoded from the same JSON shape the service sends; only the title tells Old from the Fresh
    // one fetched later.
    auto initial = json::decode<RecordingDetail>(detailJson("r1", "ready", R"(,"title":"Old")").toStdString());
    auto page = makePage(RecordingDetailView::Mode::active, initial);
    page->show();
    EXPECT_EQ(shownState(*page)->objectName(), "recording-detail-root");
    // The fetch is on its way, but it does not count as loading because there is content to show.
    EXPECT_FALSE(page->viewModel().isLoading());
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return page->viewModel().recordingDetail()->title == std::optional<std::string>("Fresh"); }));
    // Taken after the first fetch, so the checks below count only what the notices cause.
    const auto loads = fake.requests("GET", "/api/recordings/r1").size();
    notifier.postSyncDidFinish("other");
    // Lets a reload wrongly started for the other id reach the service before the count is
    // compared.
    VirtualClock::drainEvents();
    EXPECT_EQ(fake.requests("GET", "/api/recordings/r1").size(), loads);
    notifier.postSyncDidFinish("r1");
    EXPECT_TRUE(FakeService::waitUntil([&] { return fake.requests("GET", "/api/recordings/r1").size() == loads + 1; }));
    // The reload keeps the content on screen and does not go back to the loading state.
    EXPECT_EQ(shownState(*page)->objectName(), "recording-detail-root");
}

// A recording still processing is fetched again after 4 s, and the polling stops with the first
// reply that says ready.
TEST_F(DetailPageTest, ProcessingIsPolledAndTheRefreshKeyFollowsTheStatus)
{
    int gets = 0;
    fake.on("GET", "/api/recordings/r1").handle([&gets](const RecordedRequest&) {
        ++gets;
        return FakeResponse::json(200, detailJson("r1", gets < 2 ? "processing" : "ready"));
    });
    auto page = makePage();
    // Each fetch is told to the lists beside the page, as a row holds it.
    std::vector<RecordingStatus> told;
    // Connected before show, so the very first fetch is recorded as well. The signal must fire
    // once per fetch, giving processing and then ready.
    QObject::connect(page.get(), &RecordingDetailView::recordingFetched, [&](const Recording& recording) {
        EXPECT_EQ(recording.id, "r1");
        told.push_back(recording.status);
    });
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    // The key begins with the id and the status, so the change from processing to ready gives a
    // different key.
    EXPECT_EQ(page->refreshKey(), "r1-processing-none-none");
    // The poll timer has to be on the clock before it is advanced. Otherwise the 4 s would pass
    // with nothing to fire and the second fetch would not come.
    ASSERT_TRUE(FakeService::waitUntil([&] { return clock.pendingCount() >= 1; }));
    clock.advance(4s);
    ASSERT_TRUE(FakeService::waitUntil([&] { return gets == 2; }));
    ASSERT_TRUE(FakeService::waitUntil([&] { return page->refreshKey() == "r1-ready-none-none"; }));
    // More than two polling intervals: a poll still running would raise gets above 2.
    clock.advance(10s);
    VirtualClock::drainEvents();
    EXPECT_EQ(gets, 2);
    EXPECT_EQ(told, (std::vector<RecordingStatus> { RecordingStatus::processing, RecordingStatus::ready }));
}

// Covers the ways into and out of title editing: double click or requestTitleEdit, then Escape or
// Return. A page in trash mode refuses both ways in.
TEST_F(DetailPageTest, TitleRenameTrimsEscapeSendsNothingAndTrashCannotEdit)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready"));
    fake.on("PATCH", "/api/recordings/r1").reply(200, detailJson("r1", "ready", R"(,"title":"Weekly")"));
    auto page = makePage();
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    auto* title = page->findChild<QLabel*>("recording-title");
    // The reply has no title, so the label shows a substitute text. The editor below starts empty
    // instead of offering that text for editing.
    EXPECT_EQ(title->text(), "Untitled");
    EXPECT_EQ(title->toolTip(), "Double-click to rename");
    // The id must be that of the shown recording; a request for another one is refused and starts
    // no edit.
    EXPECT_FALSE(page->requestTitleEdit(QStringLiteral("other")));
    QTest::mouseDClick(title, Qt::LeftButton);
    ASSERT_TRUE(page->isEditingTitle());
    auto* editor = page->findChild<RecordingTitleEditor*>("recording-title-edit");
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_EQ(editor->placeholderText(), "Title");

    QTest::keyClicks(editor, "draft");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(page->isEditingTitle());
    // A rename sent by mistake would get the chance to reach the service before the log is
    // checked.
    VirtualClock::drainEvents();
    EXPECT_TRUE(fake.requests("PATCH", "/api/recordings/r1").isEmpty());

    bool renamed = false;
    QObject::connect(page.get(), &RecordingDetailView::renamed, [&renamed] { renamed = true; });
    // Editing again after Escape must not bring draft back: the title sent below is Weekly alone.
    ASSERT_TRUE(page->requestTitleEdit(QStringLiteral("r1")));
    editor->setFocus();
    QTest::keyClicks(editor, "  Weekly  ");
    QTest::keyClick(editor, Qt::Key_Return);
    // Return closes the editor at once. The renamed signal comes later, with the reply of the
    // service.
    EXPECT_FALSE(page->isEditingTitle());
    ASSERT_TRUE(FakeService::waitUntil([&] { return renamed; }));
    ASSERT_EQ(fake.requests("PATCH", "/api/recordings/r1").size(), 1);
    // The two spaces on each side are cut off before sending.
    EXPECT_TRUE(fake.requests("PATCH", "/api/recordings/r1")[0].body.contains(R"("title":"Weekly")"));

    // The same recording with the same replies; the mode alone forbids the rename, and the tooltip
    // that offers it is gone.
    auto trashed = makePage(RecordingDetailView::Mode::trash);
    trashed->show();
    ASSERT_TRUE(waitForDetail(*trashed));
    QTest::mouseDClick(trashed->findChild<QLabel*>("recording-title"), Qt::LeftButton);
    EXPECT_FALSE(trashed->isEditingTitle());
    EXPECT_FALSE(trashed->requestTitleEdit(QStringLiteral("r1")));
    EXPECT_TRUE(trashed->findChild<QLabel*>("recording-title")->toolTip().isEmpty());
}

// A title longer than two lines is cut to two, on the page and in the
// editor, which grows from one line to two and no further.
TEST_F(DetailPageTest, ALongTitleTakesTwoLinesAtMost)
{
    const QByteArray longTitle = "Quarterly planning with the design, research and platform teams about the "
                                 "roadmap, the hiring plan, the budget for next year and the offsite in spring";
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", R"(,"title":")" + longTitle + R"(")"));
    auto page = makePage();
    // Narrower than the default page, so the long title needs more than two lines.
    page->resize(700, 600);
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    auto* title = page->findChild<RecordingTitleLabel*>("recording-title");
    const int line = title->fontMetrics().lineSpacing();
    // titleText keeps the whole title, while text holds the shortened version with its line break
    // and ellipsis. Screen readers get the whole title through the accessible name.
    EXPECT_EQ(title->titleText(), QString::fromUtf8(longTitle));
    EXPECT_EQ(title->accessibleName(), QString::fromUtf8(longTitle));
    // One line break separates two lines.
    EXPECT_EQ(title->text().count(u'\n'), 1) << "two lines shown";
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("…"))) << title->text().toStdString();
    // Two pixels of slack on top of two line heights, too little for a third line.
    EXPECT_LE(title->height(), 2 * line + 2);

    QTest::mouseDClick(title, Qt::LeftButton);
    auto* editor = page->findChild<RecordingTitleEditor*>("recording-title-edit");
    ASSERT_TRUE(page->isEditingTitle());
    EXPECT_EQ(editor->text(), QString::fromUtf8(longTitle)) << "the whole title is edited";
    // The text wraps to more than two lines, but the editor shows two of them and keeps its
    // height.
    EXPECT_GT(editor->lineCount(), 2);
    EXPECT_EQ(editor->visibleLineCount(), 2);
    const int twoLines = editor->height();
    // The height lies between two and three lines, which leaves room for a margin but not for a
    // third line.
    EXPECT_LT(twoLines, 3 * line);
    EXPECT_GE(twoLines, 2 * line);
    // With everything selected, typing replaces the long title instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Short");
    EXPECT_EQ(editor->visibleLineCount(), 1);
    EXPECT_LT(editor->height(), twoLines) << "one line takes one line's height";
    EXPECT_FALSE(editor->text().contains(u'\n'));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(page->isEditingTitle()) << "Return submits, it adds no line";
}

// Goes through the actions of an active page, then of a trashed one, and ends with the narrow
// layout. The replies and the presenter's list of questions are shared by both pages, so later
// counts include earlier steps.
TEST_F(DetailPageTest, ActionsByModeMoveMenuAndDeleteConfirmation)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", R"(,"folder_id":"f1")"));
    fake.on("DELETE", "/api/recordings/r1").reply(204, "");
    fake.on("PATCH", "/api/recordings/r1").reply(200, detailJson("r1", "ready"));
    Folder folder;
    folder.id = "f1";
    // In a menu text a single ampersand marks a shortcut letter. It has to be doubled to appear,
    // so R&D becomes R&&D in the entry.
    folder.name = "R&D";
    auto page = makePage(RecordingDetailView::Mode::active, std::nullopt, { folder });
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    auto* bar = page->findChild<QWidget*>("recording-detail-actions-labelled");
    ASSERT_TRUE(bar->isVisibleTo(page.get()));
    auto* move = visibleChild<QPushButton>(page.get(), "recording-detail-move-to-folder-menu");
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->isEnabled());
    QStringList entries;
    for (QAction* action : move->menu()->actions())
        entries << action->text();
    // Remove from Folder is offered here to a recording that is in folder f1.
    EXPECT_EQ(entries, (QStringList { "Remove from Folder", "R&&D" }));
    // No summary: no summary-audio control.
    EXPECT_FALSE(visibleChild<QPushButton>(page.get(), "recording-detail-summary-audio-create-button"));

    // The outer optional tells whether the signal came, the inner one which folder it named.
    // Removing from a folder therefore gives a set outer value with nothing inside.
    std::optional<std::optional<QString>> moved;
    QObject::connect(
        page.get(), &RecordingDetailView::movedToFolder, [&moved](const std::optional<QString>& id) { moved = id; });
    // Entry 0 is Remove from Folder, as checked above.
    move->menu()->actions().at(0)->trigger();
    ASSERT_TRUE(FakeService::waitUntil([&] { return moved.has_value(); }));
    EXPECT_FALSE(moved->has_value());

    int deletions = 0;
    QObject::connect(page.get(), &RecordingDetailView::deleted, [&deletions] { ++deletions; });
    QStringList notices;
    QObject::connect(
        page.get(), &RecordingDetailView::actionNotice, [&notices](const QString& message) { notices << message; });
    presenter.confirmAnswer = false;
    visibleChild<QPushButton>(page.get(), "recording-detail-delete-button")->click();
    // A deletion sent in spite of the refusal would get the chance to show up in the log.
    VirtualClock::drainEvents();
    EXPECT_TRUE(fake.requests("DELETE", "/api/recordings/r1").isEmpty());
    presenter.confirmAnswer = true;
    visibleChild<QPushButton>(page.get(), "recording-detail-delete-button")->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return deletions == 1; }));
    // Without the permanent parameter the deletion moves the recording to the trash.
    EXPECT_FALSE(fake.requests("DELETE", "/api/recordings/r1")[0].rawQuery().contains("permanent"));
    EXPECT_EQ(notices, QStringList { "1 recording moved to Trash." }) << "only the confirmed deletion tells";

    auto trashed = makePage(RecordingDetailView::Mode::trash);
    trashed->show();
    ASSERT_TRUE(waitForDetail(*trashed));
    // These three actions exist for active recordings only; the trash offers restoring and
    // permanent deletion.
    for (const char* hidden :
        { "recording-detail-export-menu", "recording-detail-share-button", "recording-detail-move-to-folder-menu" })
        EXPECT_FALSE(visibleChild<QPushButton>(trashed.get(), hidden)) << hidden;
    EXPECT_TRUE(visibleChild<QPushButton>(trashed.get(), "recording-detail-restore-button"));
    auto* forever = visibleChild<QPushButton>(trashed.get(), "recording-detail-delete-button");
    EXPECT_EQ(forever->toolTip(), "Delete Permanently");
    forever->click();
    // The second DELETE is this page's; the first came from the active page, hence index 1 below.
    ASSERT_TRUE(FakeService::waitUntil([&] { return fake.requests("DELETE", "/api/recordings/r1").size() == 2; }));
    EXPECT_TRUE(fake.requests("DELETE", "/api/recordings/r1")[1].rawQuery().contains("permanent=true"));
    // The refused question is in the list too, so trash appears twice although one deletion went
    // out.
    EXPECT_EQ(presenter.asked, (QStringList { "trash", "trash", "deleteForever" }));

    // Narrow: the icon-only bar, with the texts kept as tooltips.
    page->findChild<QWidget*>("recording-detail-actions")->resize(120, 40);
    // Resizing the container alone is enough to switch bars. The buttons then have to be looked up
    // again, since the icon bar has its own.
    EXPECT_TRUE(page->findChild<QWidget*>("recording-detail-actions-icons")->isVisibleTo(page.get()));
    auto* share = visibleChild<QPushButton>(page.get(), "recording-detail-share-button");
    EXPECT_TRUE(share->text().isEmpty());
    EXPECT_EQ(share->toolTip(), "Create a web share link");
}

// Goes through the states of the summary audio button, which depend on the stored status and on
// three flags for what this page is doing right now.
TEST(DetailTexts, SummaryAudioControlTable)
{
    RecordingDetail detail;
    detail.id = "r1";
    // A status of nullopt stands for a recording without summary audio state.
    struct Case {
        std::optional<std::string> status;
        bool creating, downloading, playing;
        const char* name;
        const char* text;
        const char* symbol;
        bool enabled;
    };
    // Creating over a failed audio changes the text and disables the button, but the symbol stays
    // that of the failed status. Downloading decides the text and disables the button even while
    // playing, whereas the symbol follows playing alone.
    const Case cases[] = {
        { std::nullopt, false, false, false, "create", "Create Audio", "waveform", true },
        { "queued", false, false, false, "create", "Creating Audio", "waveform", false },
        { "running", false, false, false, "create", "Creating Audio", "waveform", false },
        { "failed", false, false, false, "create", "Try Audio Again", "arrow.clockwise", true },
        { "failed", true, false, false, "create", "Creating Audio", "arrow.clockwise", false },
        { "succeeded", false, false, false, "play", "Play Audio", "play.fill", true },
        { "succeeded", false, false, true, "play", "Stop Audio", "stop.fill", true },
        { "succeeded", false, true, false, "play", "Loading Audio", "play.fill", false },
        { "succeeded", false, true, true, "play", "Loading Audio", "stop.fill", false },
    };
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    for (const Case& c : cases) {
        // detail is shared by the rows, so the state of the previous row is dropped first.
        detail.summaryAudio.reset();
        if (c.status) {
            detail.summaryAudio = SummaryAudioState {};
            detail.summaryAudio->status = *c.status;
        }
        const auto control = RecordingDetailTexts::summaryAudioControl(detail, c.creating, c.downloading, c.playing);
        // Only part of the object name is compared: create and play are separate controls.
        EXPECT_TRUE(control.objectName.contains(QLatin1String(c.name))) << c.text;
        EXPECT_EQ(control.text, c.text);
        EXPECT_EQ(control.symbol, c.symbol) << c.text;
        EXPECT_EQ(control.enabled, c.enabled) << c.text;
    }
}

// Compares the plain text functions word for word, because these strings are shown, copied or used
// as file names as they are.
TEST(DetailTexts, CopyTextsProgressPlaceholdersDurationsAndExportNames)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    Summary summary;
    summary.keyPoints = std::vector<std::string> { "one", "two" };
    summary.topics = std::vector<std::string> { "a", "b" };
    // Each section after the summary brings its own leading line break. With no summary text in
    // front, the result therefore starts with an empty line.
    EXPECT_EQ(RecordingDetailTexts::summaryCopyText(summary), "\nKey Points:\n\u2022 one\n\u2022 two\n\nTopics: a, b");
    summary.summary = "Text";
    summary.keyPoints.reset();
    summary.peopleMentioned = std::vector<std::string> { "Ann" };
    // Without key points, Topics follows the summary directly, with one blank line between
    // sections.
    EXPECT_EQ(RecordingDetailTexts::summaryCopyText(summary), "Text\n\nTopics: a, b\n\nPeople: Ann");
    EXPECT_EQ(RecordingDetailTexts::summaryCopyText(Summary {}), "");

    Segment anonymous;
    anonymous.content = "hi";
    Segment timed;
    timed.content = "there";
    timed.startMs = 65000;
    timed.displayName = "Ann";
    // Without a name the speaker is called Speaker, without a start the time is --:--. 65000 ms is
    // 65 s, which gives 01:05.
    EXPECT_EQ(RecordingDetailTexts::transcriptCopyText({ anonymous, timed }, LanguageManager::shared()),
        "[Speaker, --:--] hi\n[Ann, 01:05] there");

    SummaryGenerationState state;
    state.status = "running";
    state.stage = "saving_summary";
    // While running, the stage chooses the text. With no state at all the generation counts as
    // just starting.
    EXPECT_EQ(RecordingDetailTexts::generationProgressText(state), "Saving summary...");
    EXPECT_EQ(RecordingDetailTexts::generationProgressText(std::nullopt), "Starting summary generation...");
    state.status = "failed";
    // A message of blanks counts as none, so the general sentence is used.
    state.errorMessage = "   ";
    EXPECT_EQ(RecordingDetailTexts::generationFailureText(state), "Summary generation failed.");
    SummaryAudioState audio;
    // For audio a missing message gives the general sentence, but an empty one is passed on as it
    // is. The two failure texts differ in this.
    EXPECT_EQ(RecordingDetailTexts::audioFailureText(audio), "Summary audio generation failed.");
    audio.errorMessage = "";
    EXPECT_EQ(RecordingDetailTexts::audioFailureText(audio), "");

    RecordingBackupManifest manifest;
    manifest.syncState = RecordingBackupSyncState::authenticationRequired;
    EXPECT_EQ(RecordingDetailTexts::transcriptPlaceholder(DetailTranscriptState::localBackup, manifest),
        "Sign in again to sync this recording.");
    // Left in capture by a save that failed on a full disk: not the connection's doing.
    manifest.recordingId = "disk-full";
    manifest.syncState = RecordingBackupSyncState::localRecording;
    EXPECT_EQ(RecordingDetailTexts::transcriptPlaceholder(DetailTranscriptState::localBackup, manifest),
        "This recording is stored on this computer and will sync once VellDesk can finish saving it. Make sure the "
        "disk has free space.");
    // Only the state differs from the case before, and the text now names the connection instead
    // of the disk.
    manifest.syncState = RecordingBackupSyncState::retryableFailure;
    EXPECT_EQ(RecordingDetailTexts::transcriptPlaceholder(DetailTranscriptState::localBackup, manifest),
        "This recording is stored on this computer and will sync when the connection is available.");
    // Processing and empty need no manifest; their texts are the same for any recording.
    EXPECT_EQ(RecordingDetailTexts::transcriptPlaceholder(DetailTranscriptState::processing, std::nullopt),
        "Transcript is processing and will appear here automatically.");
    EXPECT_EQ(
        RecordingDetailTexts::transcriptPlaceholder(DetailTranscriptState::empty, std::nullopt), "No transcript yet.");

    // Minutes are not carried over into hours: 4503 s is 75 times 60 plus 3, so 75:03. Seconds
    // always take two digits.
    for (const auto& [seconds, text] : std::vector<std::pair<std::int64_t, const char*>> {
             { 59, "0:59" }, { 60, "1:00" }, { 3600, "60:00" }, { 4503, "75:03" } })
        EXPECT_EQ(RecordingDetailTexts::durationText(seconds), QString::fromLatin1(text));
    // Zero is treated like an unknown duration and gives no text, not 0:00.
    EXPECT_FALSE(RecordingDetailTexts::durationText(0));
    EXPECT_FALSE(RecordingDetailTexts::durationText(std::nullopt));

    // Without a title the file is called recording. The format markdown becomes the extension md,
    // while txt and srt are used as they are. A slash in the title turns into an underscore, as it
    // would otherwise name a folder.
    EXPECT_EQ(RecordingDetailTexts::exportFileName(std::nullopt, "markdown"), "recording.md");
    EXPECT_EQ(RecordingDetailTexts::exportFileName(std::string("a/b"), "txt"), "a_b.txt");
    EXPECT_EQ(RecordingDetailTexts::exportFileName(std::string("x"), "srt"), "x.srt");
    EXPECT_EQ(RecordingDetailTexts::exportLocale(LanguageManager::shared()), "en");
    // The export locale and the word for an unnamed speaker both follow the language, while the
    // segment's own text stays as it is.
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(RecordingDetailTexts::exportLocale(LanguageManager::shared()), "ru");
    EXPECT_EQ(
        RecordingDetailTexts::transcriptCopyText({ anonymous }, LanguageManager::shared()), "[Говорящий, --:--] hi");
    // This test has no fixture to restore the language, so it does so itself.
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

// A Copied mark lasts 1500 ms and only one section has it at a time. The summary is copied at 0 ms
// and the transcript at 500 ms, so their timers end at 1500 and 2000 ms.
TEST_F(DetailPageTest, CopyMarksOverlapOnTheVirtualClock)
{
    // start_ms is 0, which is a known start: it must be copied as 00:00 and not as --:--.
    fake.on("GET", "/api/recordings/r1")
        .reply(200,
            detailJson("r1", "ready",
                R"(,"summary":{"summary":"S"},"segments":[{"id":"s1","content":"hello","start_ms":0}])"));
    auto page = makePage();
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    auto* copySummary = page->findChild<QPushButton*>("summary-copy-button");
    ASSERT_TRUE(copySummary);
    copySummary->click();
    EXPECT_EQ(presenter.clipboard, QStringLiteral("S"));
    EXPECT_EQ(page->copiedSection(), QStringLiteral("summary-all"));
    EXPECT_EQ(page->findChild<QPushButton*>("summary-copy-button")->text(), "Copied");
    clock.advance(500ms);
    visibleChild<QPushButton>(page.get(), "transcript-copy-button")->click();
    // The new mark takes over at once, and the summary button gets its usual text back before its
    // own time is up.
    EXPECT_EQ(page->copiedSection(), QStringLiteral("transcript-all"));
    EXPECT_EQ(page->findChild<QPushButton*>("summary-copy-button")->text(), "Copy Summary");
    EXPECT_TRUE(presenter.clipboard->startsWith(QStringLiteral("[Speaker, 00:00] hello")));
    clock.advance(1000ms); // the summary's timer leaves the later mark alone
    EXPECT_EQ(page->copiedSection(), QStringLiteral("transcript-all"));
    // Now at 2000 ms, 1500 ms after the transcript was copied, the last mark goes.
    clock.advance(500ms);
    EXPECT_FALSE(page->copiedSection());

    // A second copy of the same section does not extend the mark.
    page->findChild<QPushButton*>("summary-copy-button")->click();
    // The second copy comes 1000 ms after the first. The mark still ends 500 ms later, counted
    // from the first one.
    clock.advance(1000ms);
    page->findChild<QPushButton*>("summary-copy-button")->click();
    clock.advance(500ms);
    EXPECT_FALSE(page->copiedSection());
    ASSERT_EQ(page->findChild<TranscriptSegmentsView*>("transcript-rows")->model()->rowCount(), 1);
}

// The service is asked first and the file question comes after its reply: a cancelled export has
// still sent its request, and a failed request asks nothing.
TEST_F(DetailPageTest, ExportAsksTheServiceWritesTheChosenFileAndReportsFailures)
{
    // The slash in the title checks that the proposed name is usable as a file name: Q1/Q2 becomes
    // Q1_Q2.md.
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", R"(,"title":"Q1/Q2")"));
    // Text outside ASCII, so a wrong encoding on the way to the file would show.
    fake.on("GET", "/api/recordings/r1/export").reply(FakeResponse::text(200, "# Заметки", "text/markdown"));
    auto page = makePage();
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    QTemporaryDir folder;
    QStringList notices;
    QObject::connect(
        page.get(), &RecordingDetailView::actionNotice, [&notices](const QString& message) { notices << message; });
    // Cancelled: nothing written, nothing shown.
    awaitTask(page->exportRecording("markdown"));
    // exportPath is still empty, so the presenter answers this question as cancelled.
    EXPECT_EQ(presenter.asked, QStringList { "export Q1_Q2.md md" });
    EXPECT_FALSE(page->viewModel().error());
    EXPECT_EQ(queryValue(fake.requests("GET", "/api/recordings/r1/export")[0], "locale"), "en");

    // From here on the dialog is answered with a file in a temporary folder that is removed with
    // the test.
    presenter.exportPath = folder.filePath("out.md");
    awaitTask(page->exportRecording("markdown"));
    ASSERT_FALSE(page->viewModel().error()) << page->viewModel().error()->toStdString();
    QFile written(*presenter.exportPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("# Заметки"));
    EXPECT_TRUE(notices.isEmpty()) << "a successful export shows nothing";

    // A folder that is not there cannot take the file.
    presenter.exportPath = folder.filePath("missing/out.md");
    awaitTask(page->exportRecording("markdown"));
    EXPECT_TRUE(page->viewModel().error());
    EXPECT_TRUE(notices.isEmpty()) << "a failed export tells only its error";

    // Cleared so that the error checked below can come only from the failed request.
    page->viewModel().setError({});
    fake.on("GET", "/api/recordings/r1/export").reply(500, R"({"detail":"no"})");
    presenter.asked.clear();
    awaitTask(page->exportRecording("srt"));
    EXPECT_TRUE(presenter.asked.isEmpty());
    EXPECT_TRUE(page->viewModel().error());
    // The failure shows as a strip inside the page and leaves the content in place. Dismissing it
    // clears the error in the view model as well.
    EXPECT_TRUE(page->findChild<QWidget*>("recording-detail-inline-error")->isVisibleTo(page.get()));
    page->findChild<QToolButton*>("recording-detail-inline-error-dismiss")->click();
    EXPECT_FALSE(page->viewModel().error());
}

// Creating a link copies it, marks the button and opens the share menu once. A failed attempt does
// none of this.
TEST_F(DetailPageTest, ShareCopiesTheLinkOpensTheMenuOnceAndFailuresLeaveTheClipboard)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready"));
    auto gate = std::make_shared<FakeGate>();
    bool shareFails = false;
    // shareFails is read on each request, so the same route succeeds first and fails later.
    fake.on("POST", "/api/recordings/r1/share").handle([gate, &shareFails](const RecordedRequest&) {
        if (shareFails)
            return FakeResponse::json(500, R"({"detail":"no"})");
        return FakeResponse::json(200,
            R"({"recording_id":"r1","token":"t","url":"https://vell.example/s/t","created_at":"2025-01-31T09:30:00Z"})")
            .after(gate);
    });
    auto page = makePage();
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    // The call has already set the sharing state when it returns; the gate keeps it there while
    // the button is checked.
    auto task = page->createShareLink();
    EXPECT_TRUE(page->isSharing());
    EXPECT_FALSE(visibleChild<QPushButton>(page.get(), "recording-detail-share-button")->isEnabled());
    gate->open();
    awaitTask(std::move(task));
    ASSERT_FALSE(page->viewModel().error()) << page->viewModel().error()->toStdString();
    EXPECT_EQ(presenter.clipboard, QStringLiteral("https://vell.example/s/t"));
    EXPECT_EQ(visibleChild<QPushButton>(page.get(), "recording-detail-share-button")->text(), "Copied");
    // The menu need not be open yet when the task ends, so the test waits for it and then drains
    // events to catch a second opening.
    ASSERT_TRUE(FakeService::waitUntil([&] { return presenter.shared.size() == 1; }));
    EXPECT_EQ(presenter.shareAnchor, "recording-detail-share-button") << "the menu opens at its button";
    VirtualClock::drainEvents();
    EXPECT_EQ(presenter.shared.size(), 1);
    // The mark on the share button lasts 1500 ms too, after which its own label returns.
    clock.advance(1500ms);
    EXPECT_EQ(visibleChild<QPushButton>(page.get(), "recording-detail-share-button")->text(), "Share");

    // A known text, so that a failed share writing to the clipboard would be noticed.
    presenter.clipboard = QStringLiteral("kept");
    shareFails = true;
    awaitTask(page->createShareLink());
    EXPECT_FALSE(page->isSharing());
    EXPECT_EQ(presenter.clipboard, QStringLiteral("kept"));
    EXPECT_TRUE(page->viewModel().error());
    // Still the one menu from the successful share.
    EXPECT_EQ(presenter.shared.size(), 1);
}

// Builds the real menu and mail link without showing them, so no browser or mail program is
// started.
TEST(DetailSharePresenter, TheMenuOpensOnlyWebLinksInTheBrowserAndMailsTheLink)
{
    QWidget anchor;
    // The menus are owned here and declared after anchor, so they are destroyed before it. The
    // other order would delete them twice if anchor were their parent.
    std::unique_ptr<QMenu> web(
        RecordingDetailDialogPresenter::makeShareMenu(QUrl("https://vell.example/s/t"), &anchor));
    EXPECT_TRUE(web->findChild<QAction*>("share-open-in-browser")->isEnabled());
    std::unique_ptr<QMenu> other(RecordingDetailDialogPresenter::makeShareMenu(QUrl("file:///etc/passwd"), &anchor));
    // For a link that is not a web address the action is still present but disabled.
    EXPECT_FALSE(other->findChild<QAction*>("share-open-in-browser")->isEnabled());
    // This link has a query of its own. Its ampersand must be encoded inside the mail link, or the
    // body would end after a=1.
    const QUrl mail = RecordingDetailDialogPresenter::mailLink(QUrl("https://vell.example/s/t?a=1&b=2"));
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded), "https://vell.example/s/t?a=1&b=2");
}

// With 500 segments the rows view grows to its full height and the page around it scrolls. Rows
// are drawn by the view and are not widgets, so long transcripts stay cheap.
TEST_F(DetailPageTest, LongTranscriptsScrollWithThePageAndMakeNoWidgetPerRow)
{
    QByteArray segments = R"(,"segments":[)";
    for (int i = 0; i < 500; ++i) {
        // JSON allows no comma before the first element or after the last, so it goes in front of
        // each one but the first.
        if (i)
            segments += ',';
        segments += R"({"id":"s)" + QByteArray::number(i) + R"(","speaker":"speaker_1","content":"words )"
            + QByteArray::number(i) + R"(","start_ms":)" + QByteArray::number(i * 1000) + "}";
    }
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", segments + "]"));
    auto page = makePage();
    page->resize(900, 700);
    page->show();
    ASSERT_TRUE(waitForDetail(*page));
    auto* rows = page->findChild<TranscriptSegmentsView*>("transcript-rows");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->model()->rowCount(), 500);
    // Laid out in batches: the list grows to all its rows and the page scrolls
    // through them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->height() > 500 * 40; }));
    auto* scroll = page->findChild<QScrollArea*>("recording-detail-content");
    // The thresholds are rough lower bounds, 40 pixels a row for the list and 30 for the scroll
    // range, which is smaller because the visible part is not included.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 500 * 30; }));
    // The limit lies far below 500, so even one widget per row would break it.
    EXPECT_LT(page->findChild<QWidget*>("transcript-content")->findChildren<QWidget*>().size(), 30);
    EXPECT_EQ(rows->chipCount(), 0);

    // The keyboard moves through the rows, and the page follows.
    rows->setFocus();
    // Starting from row 0, the 40 key presses must end at row 40, which is beyond what fits on the
    // page at first.
    rows->setCurrentIndex(rows->model()->index(0, 0));
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->currentIndex().row(), 40);
    const QRect current = rows->visualRect(rows->currentIndex());
    // The row's position is known in the list's own coordinates. The list is as tall as its
    // content, so the row has to be mapped into the viewport of the page's scroll area to tell
    // whether it can be seen.
    const QPoint top = rows->viewport()->mapTo(scroll->viewport(), current.topLeft());
    // Top and bottom are both checked, so the current row must be visible in full.
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + current.height(), scroll->viewport()->height());
}

} // namespace
