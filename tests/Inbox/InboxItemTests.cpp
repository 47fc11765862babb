/*
 * Tests an inbox item's detail screen at two levels. The panel tests run InboxItemDetail against a
 * fake HTTP service with scripted replies, dialog answers and audio player, and count the fetches,
 * signals and player calls. The view tests feed decoded JSON to ItemDetailView or its static
 * functions and find child widgets by object name. Replies arrive in real time while pauses end on
 * the virtual clock, so a polling test must move both in turn. Tests that set Russian on the
 * shared language manager by hand set English again at their end.
 */
#include "Client/APIClientCalls.h"
#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxItemDetail.h"
#include "Inbox/InboxPresenter.h"
#include "Inbox/InboxTestSupport.h"
#include "Inbox/InlineMessageRow.h"
#include "Inbox/ItemDetailView.h"
#include "support/AwaitTask.h"
#include "support/InterfaceLanguage.h"
#include "support/TextFit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

// Goes through the JSON decoder instead of filling the fields by hand, so a key left out of a
// test's JSON reaches the view as it would from a service reply.
Item item(const QByteArray& json)
{
    return json::decode<Item>(json);
}

// Answers the inbox's questions as the test says.
class ScriptedInboxPresenter final : public InboxPresenter {
public:
    QCoro::Task<std::optional<QString>> chooseUploadFile(QWidget*) override { co_return pickedFile; }
    QCoro::Task<bool> confirmDeleteItem(QWidget*) override
    {
        // Counted before the answer is given, so a question answered with no counts as well.
        ++confirmations;
        co_return confirmDelete;
    }
    void openUrl(const QUrl& url) override { opened.push_back(url); }

    std::optional<QString> pickedFile;
    bool confirmDelete = true;
    int confirmations = 0;
    QList<QUrl> opened;
};

// A player that records what it was asked and starts as told.
struct PlayerLog {
    int made = 0;
    int plays = 0;
    int stops = 0;
    bool starts = true;
    double duration = 2.0;
    bool refuses = false;
};

// Keeps its counts in a log shared with the test, because the panel owns the player and may drop
// it while the test still has to read them.
class FakePlayer final : public SummaryAudioPlaying {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log)
        : m_log(std::move(log))
    {
    }
    // Read from the log at the time of asking, so a test can change the duration between two
    // playbacks without touching the player.
    double duration() const override { return m_log->duration; }
    bool prepareToPlay() override { return true; }
    bool play() override
    {
        // Counts the attempt even when the log says that it must not start.
        ++m_log->plays;
        return m_log->starts;
    }
    void stop() override { ++m_log->stops; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

// Holds what the panel borrows: the client, the presenter and the clock are handed over as plain
// pointers. A panel made by makePanel() belongs to the test body and is gone before these members
// are destroyed.
class InboxItemPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }
    std::unique_ptr<InboxItemDetail> makePanel()
    {
        InboxItemDetail::Services services;
        services.client = client.get();
        services.presenter = &presenter;
        services.clock = &clock;
        // A copy of the shared pointer is captured instead of the fixture, so the player factory
        // keeps the log alive by itself.
        auto log = players;
        // The captured log lives in the lambda, not in the coroutine's frame, so the function
        // stored in the services must stay alive while the task runs.
        services.makePlayer = [log](QByteArray) -> QCoro::Task<std::unique_ptr<SummaryAudioPlaying>> {
            ++log->made;
            // Thrown inside a coroutine, so the exception is kept in the task and comes out where
            // the task is awaited. The request is already counted in made by then.
            if (log->refuses)
                throw std::runtime_error("Unsupported audio");
            co_return std::make_unique<FakePlayer>(log);
        };
        auto panel = std::make_unique<InboxItemDetail>(QStringLiteral("i1"), std::move(services));
        QObject::connect(panel.get(), &InboxItemDetail::deleted, [this] { ++deletedCalls; });
        QObject::connect(panel.get(), &InboxItemDetail::updated, [this] { ++updatedCalls; });
        return panel;
    }
    // Includes the first load, not just the polls that follow it, which is why a later test
    // expects 1 + 30.
    int itemFetches() const { return static_cast<int>(fake.requests("GET", QStringLiteral("/api/items/i1")).size()); }
    // Advances the virtual clock in steps, letting replies arrive between them.
    void advance(std::chrono::milliseconds total)
    {
        for (auto done = 0ms; done < total; done += 500ms) {
            clock.advance(500ms);
            // The condition never holds, so this runs the event loop for 30 ms. A call with 2000
            // ms makes four steps and takes some 120 ms of real time.
            FakeService::waitUntil([] { return false; }, 30);
        }
    }
    // As above, for a poll that runs meanwhile: each step waits until the
    // poll is asleep again (its fetch answered) or over, however slowly a
    // loaded machine answers, so that no step passes its wake-up by.
    void advance(std::chrono::milliseconds total, const QCoro::Task<void>& poll)
    {
        for (auto done = 0ms; done < total; done += 500ms) {
            // The 5000 ms is a limit in real time, after which the clock moves on anyway. The
            // pending count belongs to the clock and not to this poll, so the step is exact while
            // the poll is the one sleeper on it.
            FakeService::waitUntil([&] { return poll.isReady() || clock.pendingCount() > 0; }, 5000);
            clock.advance(500ms);
            FakeService::waitUntil([] { return false; }, 30);
        }
    }
    FakeService fake;
    VirtualClock clock;
    ScriptedInboxPresenter presenter;
    std::shared_ptr<PlayerLog> players = std::make_shared<PlayerLog>();
    std::unique_ptr<APIClient> client;
    int deletedCalls = 0;
    int updatedCalls = 0;
};

// In a pane narrower than its words, the header stays inside the pane: the
// title wraps, the metadata ends in "…" on its second line and the spoken
// summary's button shortens its label, so the delete button stays on screen.
TEST(InboxItemDetailView, ANarrowPaneKeepsTheHeaderAndItsDeleteButtonInside)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    const Item value = item(itemJson("i1", "ready",
        R"(,"title":"Чтение к выездной встрече команды","url":"https://velldesk.example/reading/a-very-long-path-segment-that-never-breaks","summary":{"summary":"Sum"})"));
    ItemDetailView view({ value, false, false, false });
    view.resize(210, 600);
    view.show();
    // Lets the layout settle at the new width; the positions measured below would otherwise be
    // those from before the resize.
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("item-detail-root"));
    ASSERT_TRUE(scroll);
    // The viewport leaves out the frame and any vertical scroll bar, so it can be narrower than
    // the 210 pixels of the view.
    const int room = scroll->viewport()->width();
    // Maps the right edge of a widget into the viewport, through whatever layouts lie between. A
    // widget that starts at 150 and is 40 wide gives 190, which must not exceed the room.
    const auto insidePane
        = [&](QWidget* widget) { return widget->mapTo(scroll->viewport(), QPoint(widget->width(), 0)).x() <= room; };
    auto* remove = view.findChild<QToolButton*>(QStringLiteral("item-detail-delete"));
    auto* title = view.findChild<QLabel*>(QStringLiteral("item-detail-title"));
    auto* metadata = view.findChild<ElidedLabel*>(QStringLiteral("item-detail-metadata"));
    auto* audio = view.findChild<QPushButton*>(QStringLiteral("item-summary-audio-create-button"));
    ASSERT_TRUE(remove && title && metadata && audio);
    for (QWidget* widget : std::initializer_list<QWidget*> { remove, title, metadata, audio })
        EXPECT_TRUE(insidePane(widget)) << widget->objectName().toStdString();
    // Taller than one line of its own font means that the title did wrap.
    EXPECT_GT(title->height(), title->fontMetrics().lineSpacing());
    // The line break is part of the label's text here, so one newline at most means two lines at
    // most.
    EXPECT_LE(metadata->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(metadata->text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(audio->text().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(audio->toolTip().isEmpty());
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

} // namespace

TEST_F(InboxItemPanelTest, PollsEveryTwoSecondsWhileFetchingOrSummarizingThenStops)
{
    // The replies are served in this order, the second being the failure. The two working states
    // keep the poll going and "ready" ends it.
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "fetching"))
        .reply(500, R"({"detail":"hiccup"})")
        .reply(200, itemJson("i1", "summarizing"))
        .reply(200, itemJson("i1", "ready"));
    auto panel = makePanel();
    // True before a request has gone out, so a new panel counts as loading from the start.
    EXPECT_TRUE(panel->isLoading());
    CancellationSource appearance;
    auto poll = panel->loadAndPoll(appearance.token());
    ASSERT_TRUE(fake.waitForRequests(1));
    FakeService::waitUntil([&] { return !panel->isLoading(); });
    EXPECT_EQ(updatedCalls, 1);
    // Three steps stop at 1.5 s, short of the interval. The next one reaches 2 s and sets off the
    // second fetch, the one that fails.
    advance(1500ms, poll);
    EXPECT_EQ(itemFetches(), 1);
    advance(500ms, poll);
    ASSERT_TRUE(FakeService::waitUntil([&] { return panel->errorMessage().has_value(); }));
    // A failed refetch keeps the item and goes on polling.
    ASSERT_TRUE(panel->item());
    EXPECT_EQ(panel->item()->status, "fetching");
    auto* message = panel->findChild<InlineMessageRow*>(QStringLiteral("mac-inbox-item-error"));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isHidden());
    // Two more intervals: the third fetch falls at 4 s and the fourth at 6 s.
    advance(4000ms, poll);
    awaitTask(std::move(poll));
    EXPECT_EQ(itemFetches(), 4);
    EXPECT_EQ(panel->item()->status, "ready");
    // Four fetches less the failed one: a failure does not signal an update, and the next success
    // clears its message.
    EXPECT_EQ(updatedCalls, 3);
    EXPECT_FALSE(panel->errorMessage());
    // Enough for five more polls, had the polling not ended. The plain overload is used because
    // the task was moved away above.
    advance(10000ms);
    EXPECT_EQ(itemFetches(), 4);
}

TEST_F(InboxItemPanelTest, ATenMegabyteTextShowsAtOnceAndIsNotRebuiltAtEachPoll)
{
    // Pasted in one piece: a single line of ten megabytes.
    QByteArray body;
    // The phrase is 49 bytes long and the loop stops at or past ten megabytes, so it overshoots by
    // 48 at most. The 64 spare bytes cover that and the buffer is allocated once.
    body.reserve(10 * 1024 * 1024 + 64);
    while (body.size() < 10 * 1024 * 1024)
        body += "Pasted text that goes on and on without a break, ";
    // The text holds no quotes, backslashes or control characters, so it can go into the JSON
    // without escaping.
    const QByteArray extra = R"(,"body":")" + body + "\"";
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "summarizing", extra))
        .reply(200, itemJson("i1", "summarizing", extra))
        .reply(200, itemJson("i1", "ready", extra));
    auto panel = makePanel();
    panel->resize(900, 700);
    panel->show();
    CancellationSource appearance;
    auto poll = panel->loadAndPoll(appearance.token());
    ASSERT_TRUE(FakeService::waitUntil([&] { return !panel->isLoading(); }, 20000));

    QElapsedTimer answered;
    // Started after the load is over, so the bound covers laying out and painting, not the
    // transfer or the decoding.
    answered.start();
    QCoreApplication::processEvents();
    panel->grab(); // lays out and paints the whole page
    // A whole 10 MB text in one wrapped block took minutes; shown in parts it
    // takes milliseconds. The bound sits far above that and far below the
    // fault, so that a loaded machine or the sanitizers' slower paint cannot
    // fail it.
    constexpr qint64 kAnswerWithinMs = 10000;
    EXPECT_LT(answered.elapsed(), kAnswerWithinMs);
    auto* view = panel->findChild<QPlainTextEdit*>(QStringLiteral("item-material-text"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("Pasted text that goes on")));
    EXPECT_LT(view->document()->characterCount(), 1024 * 1024) << "shown in parts";

    // Scrolled to the end, the next part follows.
    const int before = view->document()->characterCount();
    // The count is read right after this with no events run between, so the next part must be
    // added while the scroll bar's value changes.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_GT(view->document()->characterCount(), before);

    // The polls bring the same text: nothing is rebuilt.
    for (int fetches = 2; fetches <= 3; ++fetches) {
        // The condition itself moves the clock by half a second each time it is tried, so virtual
        // time advances until the fetch is seen, however many tries that takes.
        ASSERT_TRUE(FakeService::waitUntil(
            [&] {
                clock.advance(500ms);
                return itemFetches() >= fetches;
            },
            20000));
        // The fetch count rises when the request arrives, not when its reply is handled, so the
        // panel gets a moment to take in the reply before it is painted.
        FakeService::waitUntil([] { return false; }, 50);
        answered.restart();
        panel->grab();
        EXPECT_LT(answered.elapsed(), kAnswerWithinMs);
        // The same pointer means that the text view was kept; a new one would have to lay out its
        // text again and would start at the top.
        EXPECT_EQ(panel->findChild<QPlainTextEdit*>(QStringLiteral("item-material-text")), view);
    }
    awaitTask(std::move(poll));
    EXPECT_EQ(panel->item()->status, "ready");
}

TEST_F(InboxItemPanelTest, StatusWordsAreComparedExactly)
{
    fake.on("GET", QStringLiteral("/api/items/i1")).reply(200, itemJson("i1", "Fetching"));
    auto panel = makePanel();
    // Returns without the clock being moved, which shows that the capitalised word ended the poll
    // after one fetch. The six seconds below would have room for three more.
    awaitTask(panel->loadAndPoll({}));
    advance(6000ms);
    EXPECT_EQ(itemFetches(), 1);
}

TEST_F(InboxItemPanelTest, AFailedFirstLoadShowsItemUnavailableWithTheFailureText)
{
    fake.on("GET", QStringLiteral("/api/items/i1")).reply(404, R"({"detail":"Item not found"})");
    auto panel = makePanel();
    // Here too the task ends with the clock standing still: a failed first load is not tried
    // again, unlike a failed refetch of an item already shown.
    awaitTask(panel->loadAndPoll({}));
    EXPECT_FALSE(panel->item());
    ASSERT_TRUE(panel->errorMessage());
    auto* title = panel->findChild<QLabel*>(QStringLiteral("content-unavailable-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Item unavailable"));
    auto* description = panel->findChild<QLabel*>(QStringLiteral("content-unavailable-description"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->text(), *panel->errorMessage());
}

TEST_F(InboxItemPanelTest, TheShownItemFollowsTheInterfaceLanguage)
{
    fake.on("GET", QStringLiteral("/api/items/i1")).reply(200, itemJson("i1"));
    auto panel = makePanel();
    awaitTask(panel->loadAndPoll({}));
    // Looks the label up anew at each call, so it works whether a language switch changes the
    // label or replaces it. A missing label gives an empty string and a failed comparison instead
    // of a crash.
    auto text = [&](const char* name) {
        auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(text("item-detail-title"), QStringLiteral("Untitled"));
    EXPECT_EQ(text("item-summary-placeholder-text"), QStringLiteral("No summary yet."));
    // Nothing is awaited and no events are run before the next checks, so the new words must be in
    // place when this call returns.
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(text("item-detail-title"), QStringLiteral("Без названия"));
    EXPECT_EQ(text("item-summary-placeholder-text"), QStringLiteral("Сводки пока нет."));
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

TEST_F(InboxItemPanelTest, DeletingAsksFirstAndAFailureShowsBesideTheItem)
{
    fake.on("GET", QStringLiteral("/api/items/i1")).reply(200, itemJson("i1"));
    // The replies go to the requests that are sent. The refused question sends none, so the first
    // confirmed deletion gets the 500 and the second the 204.
    fake.on("DELETE", QStringLiteral("/api/items/i1")).reply(500, R"({"detail":"locked"})").reply(204, "");
    auto panel = makePanel();
    awaitTask(panel->loadAndPoll({}));
    presenter.confirmDelete = false;
    awaitTask(panel->deleteCurrentItem());
    EXPECT_EQ(presenter.confirmations, 1);
    EXPECT_TRUE(fake.requests("DELETE", QStringLiteral("/api/items/i1")).isEmpty());
    presenter.confirmDelete = true;
    awaitTask(panel->deleteCurrentItem());
    EXPECT_EQ(deletedCalls, 0);
    ASSERT_TRUE(panel->errorMessage());
    auto* message = panel->findChild<InlineMessageRow*>(QStringLiteral("mac-inbox-item-error"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message(), *panel->errorMessage());
    // Dismissing must clear the panel's stored error, not just hide the row that shows it.
    message->dismissButton()->click();
    EXPECT_FALSE(panel->errorMessage());
    awaitTask(panel->deleteCurrentItem());
    EXPECT_EQ(deletedCalls, 1);
    EXPECT_FALSE(panel->isDeleting());
}

TEST_F(InboxItemPanelTest, SummaryAudioIsFollowedForThirtyPassesAtMost)
{
    const QByteArray summary = R"(,"summary":{"summary":"Text"})";
    // Two replies are scripted for 31 fetches, so the test relies on the last one being repeated;
    // its "running" keeps the job from finishing and lets the limit of passes take effect.
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "ready", summary))
        .reply(200, itemJson("i1", "ready", summary + R"(,"summary_audio":)" + summaryAudioJson("running")));
    fake.on("POST", QStringLiteral("/api/items/i1/summary/audio")).reply(202, summaryAudioJson("queued", "Queued"));
    auto panel = makePanel();
    awaitTask(panel->loadAndPoll({}));
    auto create = panel->createSummaryAudio();
    // The item takes on the audio state from the reply to the POST, before a further fetch of the
    // item.
    ASSERT_TRUE(FakeService::waitUntil([&] { return panel->item()->summaryAudio.has_value(); }));
    EXPECT_EQ(panel->item()->summaryAudio->status, "queued");
    EXPECT_TRUE(panel->isGeneratingSummaryAudio());
    // While one request runs a second one does nothing.
    awaitTask(panel->createSummaryAudio());
    // 140 steps. Thirty passes of two seconds would take 60 s, which leaves ten to show that no
    // further one follows.
    advance(70s);
    awaitTask(std::move(create));
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/items/i1/summary/audio")).size(), 1);
    EXPECT_EQ(itemFetches(), 1 + 30);
    // The panel's own flag covers just the request it is following. It drops when the passes run
    // out, while the status stored in the item says "running" as before.
    EXPECT_FALSE(panel->isGeneratingSummaryAudio());
    // The stored job still runs, so the view is told it is generating.
    EXPECT_TRUE(panel->showsGeneratingSummaryAudio());
    // That one comes from the first load; the thirty passes that follow the audio do not signal an
    // update.
    EXPECT_EQ(updatedCalls, 1);
}

TEST_F(InboxItemPanelTest, PlaybackStartsStopsAndEndsByItsToken)
{
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "ready", R"(,"summary_audio":)" + summaryAudioJson("succeeded")));
    fake.on("GET", QStringLiteral("/api/items/i1/summary/audio/file"))
        .reply(FakeResponse::text(200, "RIFF", "audio/wav"));
    auto panel = makePanel();
    awaitTask(panel->loadAndPoll({}));
    // The task ends once playback has started, not when the sound is over; the end comes later, by
    // the clock.
    awaitTask(panel->playOrStopSummaryAudio());
    EXPECT_TRUE(panel->isPlayingSummaryAudio());
    EXPECT_FALSE(panel->isDownloadingSummaryAudio());
    // Pressing again stops without a download.
    awaitTask(panel->playOrStopSummaryAudio());
    EXPECT_FALSE(panel->isPlayingSummaryAudio());
    EXPECT_EQ(players->stops, 1);
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/items/i1/summary/audio/file")).size(), 1);
    // A new start; the first watcher, due earlier, leaves it alone.
    awaitTask(panel->playOrStopSummaryAudio());
    // The fake lasts 2.0 s, yet playback is still on after 2000 ms and over by 2500 ms, so the
    // watcher waits a little longer than the stated duration.
    advance(2000ms);
    EXPECT_TRUE(panel->isPlayingSummaryAudio());
    advance(500ms);
    EXPECT_FALSE(panel->isPlayingSummaryAudio());
    EXPECT_FALSE(panel->hasPlayer());
    // Still the one stop from the second press: when playback runs out by itself the player is
    // dropped without being stopped.
    EXPECT_EQ(players->stops, 1);

    // A duration that is not above zero ends after one second.
    players->duration = std::nan("");
    awaitTask(panel->playOrStopSummaryAudio());
    advance(1000ms);
    EXPECT_FALSE(panel->isPlayingSummaryAudio());
}

TEST_F(InboxItemPanelTest, APlayerThatDoesNotStartOrIsRefusedLeavesAMessage)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "ready", R"(,"summary_audio":)" + summaryAudioJson("succeeded")));
    fake.on("GET", QStringLiteral("/api/items/i1/summary/audio/file"))
        .reply(FakeResponse::text(200, "RIFF", "audio/wav"));
    auto panel = makePanel();
    awaitTask(panel->loadAndPoll({}));
    // The player is made but play() returns false, so the panel has to drop it again and leave no
    // playing or downloading flag set.
    players->starts = false;
    awaitTask(panel->playOrStopSummaryAudio());
    // English although the interface is Russian: this message does not follow the chosen language.
    EXPECT_EQ(panel->errorMessage(), QStringLiteral("Could not play summary audio."));
    EXPECT_FALSE(panel->isPlayingSummaryAudio());
    EXPECT_FALSE(panel->hasPlayer());
    EXPECT_FALSE(panel->isDownloadingSummaryAudio());
    // Now the factory throws before there is a player. The text of the exception takes the place
    // of the earlier message.
    players->refuses = true;
    awaitTask(panel->playOrStopSummaryAudio());
    EXPECT_EQ(panel->errorMessage(), QStringLiteral("Unsupported audio"));
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

TEST_F(InboxItemPanelTest, LeavingTheScreenStopsTheSummaryAudio)
{
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200, itemJson("i1", "ready", R"(,"summary_audio":)" + summaryAudioJson("succeeded")));
    fake.on("GET", QStringLiteral("/api/items/i1/summary/audio/file"))
        .reply(FakeResponse::text(200, "RIFF", "audio/wav"));
    auto panel = makePanel();
    // Showing the panel starts the load; this test does not call loadAndPoll() itself.
    panel->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return panel->item().has_value(); }));
    awaitTask(panel->playOrStopSummaryAudio());
    ASSERT_TRUE(panel->isPlayingSummaryAudio());
    // The checks follow at once, so the sound must stop inside the hide itself and not at some
    // later turn of the event loop.
    panel->hide();
    EXPECT_FALSE(panel->isPlayingSummaryAudio());
    EXPECT_EQ(players->stops, 1);
}

TEST(InboxItemDetailView, SummaryAudioControlsFollowTheStateTable)
{
    using Below = ItemDetailView::AudioControls::Below;
    struct Case {
        const char* audio; // nullptr: no audio state
        bool generating;
        bool downloading;
        bool playing;
        bool isPlay;
        const char* title;
        const char* symbol;
        bool enabled;
        const char* status;
        Below below;
    };
    // The flag for a running request outranks the stored status: "failed" with it set reads
    // "Creating Audio" and shows progress, though it keeps the retry symbol. A stored "queued"
    // without the flag has the same title but leaves the button enabled. Status words are matched
    // exactly, so "Failed" is treated like no audio at all, and "pending" shows progress because
    // of the flag alone.
    const Case cases[] = {
        { nullptr, false, false, false, false, "Create Audio", "waveform", true, nullptr, Below::nothing },
        { nullptr, true, false, false, false, "Creating Audio", "waveform", false, nullptr, Below::progress },
        { "queued", false, false, false, false, "Creating Audio", "waveform", true, nullptr, Below::progress },
        { "running", true, false, false, false, "Creating Audio", "waveform", false, nullptr, Below::progress },
        { "failed", false, false, false, false, "Try Audio Again", "arrow.clockwise", true, nullptr, Below::failure },
        { "failed", true, false, false, false, "Creating Audio", "arrow.clockwise", false, nullptr, Below::progress },
        { "succeeded", false, false, false, true, "Play Audio", "play.fill", true, "Audio ready", Below::nothing },
        { "succeeded", false, false, true, true, "Stop Audio", "stop.fill", true, "Audio ready", Below::nothing },
        { "succeeded", true, true, false, true, "Loading Audio", "play.fill", false, "Loading audio...",
            Below::progress },
        { "succeeded", false, true, true, true, "Loading Audio", "stop.fill", false, "Loading audio...",
            Below::nothing },
        { "Failed", false, false, false, false, "Create Audio", "waveform", true, nullptr, Below::nothing },
        { "pending", true, false, false, false, "Creating Audio", "waveform", false, nullptr, Below::progress },
    };
    for (const Case& c : cases) {
        // Without a status the field is left out altogether, so the item decodes with no audio
        // state.
        const QByteArray extra
            = c.audio ? R"(,"summary_audio":)" + summaryAudioJson(c.audio, "Job text") : QByteArray();
        const auto controls = ItemDetailView::audioControls(
            item(itemJson("i1", "ready", extra)), c.generating, c.downloading, c.playing);
        // Names the row when a check fails; the flag prints as 0 or 1, as in "failed 1".
        const QString label
            = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.audio ? c.audio : "none")).arg(c.generating);
        EXPECT_EQ(controls.isPlayButton, c.isPlay) << label.toStdString();
        EXPECT_EQ(controls.title, QString::fromLatin1(c.title)) << label.toStdString();
        EXPECT_EQ(controls.symbol, QString::fromLatin1(c.symbol)) << label.toStdString();
        EXPECT_EQ(controls.enabled, c.enabled) << label.toStdString();
        EXPECT_EQ(controls.statusText, c.status ? std::optional<QString>(QString::fromLatin1(c.status)) : std::nullopt)
            << label.toStdString();
        EXPECT_EQ(controls.below, c.below) << label.toStdString();
        // The job's own message is preferred under the progress bar, and the stock sentence serves
        // when there is no job.
        if (c.below == Below::progress) {
            EXPECT_EQ(
                controls.belowText, c.audio ? QStringLiteral("Job text") : QStringLiteral("Creating summary audio..."));
        }
    }
    const auto failed = ItemDetailView::audioControls(
        item(itemJson("i1", "ready",
            R"(,"summary_audio":{"source_kind":"item","source_id":"i1","status":"failed","stage":"x","progress_percent":0,"message":"m","error_message":""})")),
        false, false, false);
    EXPECT_EQ(failed.belowText, QString());
    const auto noText = ItemDetailView::audioControls(
        item(itemJson("i1", "ready", R"(,"summary_audio":)" + summaryAudioJson("failed"))), false, false, false);
    EXPECT_EQ(noText.belowText, QStringLiteral("Summary audio generation failed."));
}

TEST(InboxItemDetailView, SummaryPlaceholderNoticeAndMetadataRules)
{
    // Text made of spaces alone does not count as a summary, while a list of topics with no text
    // does.
    EXPECT_FALSE(ItemDetailView::hasSummaryContent(item(itemJson("i1", "ready", R"(,"summary":{"summary":"  "})"))));
    EXPECT_TRUE(ItemDetailView::hasSummaryContent(item(itemJson("i1", "ready", R"(,"summary":{"topics":["a"]})"))));
    EXPECT_EQ(ItemDetailView::summaryPlaceholderText(item(itemJson("i1", "fetching"))),
        QStringLiteral("Reading the source material..."));
    {
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(
            ItemDetailView::summaryPlaceholderText(item(itemJson("i1", "done"))), QStringLiteral("Сводки пока нет."));
    }
    QByteArray needs = itemJson("i1", "ready");
    // Edits the finished JSON in place. If the helper's spelling of this field changed, nothing
    // would be replaced and the next check would fail.
    needs.replace(R"("state":"ready")", R"("state":"needs_input")");
    EXPECT_TRUE(ItemDetailView::showsNeedsInput(item(needs)));
    QByteArray withText = needs;
    // Takes off the item's closing brace so that another field can follow; that is why the pieces
    // added below end in two braces, one for the summary and one for the item.
    withText.chop(1);
    EXPECT_FALSE(ItemDetailView::showsNeedsInput(item(withText + R"(,"summary":{"summary":""}})")));
    EXPECT_TRUE(ItemDetailView::showsNeedsInput(item(withText + R"(,"summary":{"key_points":["k"]}})")));
    // The source and the status read as words in the reader's language, the
    // date in the reader's way; a value no table knows reads as a sentence.
    const QDateTime sent = QDateTime(QDate(2025, 1, 31), QTime(9, 30), Qt::UTC).toLocalTime();
    const auto dateIn = [&](SupportedLanguage language) {
        return design::formatDate(sent, design::DateStyle::medium, design::DateStyle::shortStyle, language);
    };
    EXPECT_EQ(ItemDetailView::metadataLine(item(itemJson("i1", "ready")), SupportedLanguage::english),
        QStringLiteral("Web link / Ready / ") + dateIn(SupportedLanguage::english));
    {
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(ItemDetailView::metadataLine(item(itemJson("i1", "ready")), SupportedLanguage::russian),
            QStringLiteral("Веб-ссылка / Готово / ") + dateIn(SupportedLanguage::russian));
    }
    // A blank date drops out together with its separator, so no slash is left dangling at the end.
    EXPECT_EQ(ItemDetailView::metadataLine(
                  item(itemJson("i1", "ready", R"(,"occurred_at":"  ")")), SupportedLanguage::english),
        QStringLiteral("Web link / Ready"));
    // Values without a translation are made readable even when Russian is asked for: underscores
    // turn into spaces, "SCANNER" becomes "Scanner", and the capitals of OCR survive in the mixed
    // word. A date that cannot be parsed is shown as it came.
    QByteArray odd = itemJson("i1", "waiting_for_OCR", R"(,"occurred_at":"last Tuesday")");
    odd.replace(R"("source":"url")", R"("source":"SCANNER")");
    EXPECT_EQ(ItemDetailView::metadataLine(item(odd), SupportedLanguage::russian),
        QStringLiteral("Scanner / Waiting for OCR / last Tuesday"));
    EXPECT_FALSE(ItemDetailView::materialText(item(itemJson("i1", "ready", R"(,"body":" \n")"))));
}

TEST(InboxItemDetailView, OnlyWebLinksOpenFromTheUrlRow)
{
    ScriptedInboxPresenter presenter;
    struct Case {
        const char* url;
        bool row;
        bool opens;
    };
    // Showing and opening are separate decisions: an address of another scheme still gets its row,
    // but as words that cannot be clicked. The scheme is compared without regard to case.
    const Case cases[] = {
        { "https://example.com/a?b=1", true, true },
        { "HTTP://EXAMPLE.COM", true, true },
        { "javascript:alert(1)", true, false },
        { "file:///etc/passwd", true, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        const Item value = item(itemJson("i1", "ready", QByteArray(R"(,"url":")") + c.url + "\""));
        const auto row = ItemDetailView::urlRow(value);
        EXPECT_EQ(row.has_value(), c.row) << c.url;
        if (row) {
            EXPECT_EQ(row->opens, c.opens) << c.url;
        }
        ItemDetailView view({ value, false, false, false });
        QObject::connect(
            &view, &ItemDetailView::urlOpenRequested, [&presenter](const QUrl& url) { presenter.openUrl(url); });
        auto* link = view.findChild<QLabel*>(QStringLiteral("item-url-row"));
        // The view is never shown here, so isVisible() would be false throughout; isVisibleTo()
        // asks whether the row would appear if the view did. A missing label counts as hidden.
        EXPECT_EQ(link && link->isVisibleTo(&view), c.row) << c.url;
        if (link && c.row) {
            // The label reads markup just when it holds a link; an address that must not open is
            // plain text and cannot bring in a link of its own.
            EXPECT_EQ(link->textFormat() == Qt::RichText, c.opens) << c.url;
            if (c.opens)
                Q_EMIT link->linkActivated(QString());
        }
    }
    // One opening for each of the two web rows. It asserts because the next line indexes the list.
    ASSERT_EQ(presenter.opened.size(), 2);
    EXPECT_EQ(presenter.opened[0], QUrl(QStringLiteral("https://example.com/a?b=1")));
}

// A link among the key points has no space in it: it wraps after its
// slashes and hyphens inside its label, at the widths the detail column
// takes in the window from its default size down to its smallest, and the
// column does not widen for it; the link is shown as it is.
TEST(InboxItemDetailView, ALongLinkInTheKeyPointsWrapsInsideItsLabel)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    const QString link = QStringLiteral("https://velldesk.example/reading/a-very-long-path-segment-that-never-breaks");
    // Both texts go in with one arg() call, which replaces the markers in a single pass, so a
    // percent sign inside the first could not be taken for a marker.
    const QString points = QStringLiteral(
        R"(,"summary":{"summary":"Sum","key_points":["Saved to the inbox","%1","See %2?id=42&ref=inbox#top now"]})")
                               .arg(link.left(60), link);
    ItemDetailView view({ item(itemJson("i1", "ready", points.toUtf8())), false, false, false });
    view.show();
    for (const int width : { 400, 340 }) {
        view.resize(width, 700);
        QCoreApplication::processEvents();
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("item-detail-root"));
        ASSERT_TRUE(scroll);
        QList<QLabel*> labels;
        // Keeps the labels whose text can be selected and leaves out whatever else the list
        // contains; three key points must give exactly three.
        for (QLabel* label : view.findChild<QWidget*>(QStringLiteral("item-key-points"))->findChildren<QLabel*>())
            if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
                labels << label;
        ASSERT_EQ(labels.size(), 3);
        for (QLabel* label : labels) {
            SCOPED_TRACE(QStringLiteral("%1 px: %2").arg(width).arg(label->text()).toStdString());
            EXPECT_LE(widestWrappedLine(*label), label->contentsRect().width());
            EXPECT_LE(label->mapTo(scroll->viewport(), QPoint(label->width(), 0)).x(), scroll->viewport()->width())
                << "the pane does not widen for it";
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line shown";
        }
        // On one line the link would be wider than its label. Without this check the widths above
        // could be met simply because the text was short.
        EXPECT_GT(labels[1]->fontMetrics().horizontalAdvance(labels[1]->text()), labels[1]->contentsRect().width())
            << "the link takes more than one line";
        // The text must come back unchanged, so wrapping must not leave break characters in what
        // the label reports or what a reader copies.
        EXPECT_EQ(labels[1]->text(), link.left(60));
        EXPECT_EQ(labels[2]->text(), QStringLiteral("See %1?id=42&ref=inbox#top now").arg(link));
    }
}

TEST(InboxItemDetailView, ShowsTheItemsTextsAsPlainText)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    const Item value = item(itemJson("i1", "ready",
        R"(,"title":"<b>Bold</b>","summary":{"summary":"Sum","key_moments":[{"moment":"M","why_it_matters":"W","importance":"high"}]})"));
    ItemDetailView view({ value, false, false, false });
    auto* title = view.findChild<QLabel*>(QStringLiteral("item-detail-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Bold</b>"));
    // A QLabel guesses its format by default and would take these tags for markup, so the format
    // has to be set explicitly.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    auto* stamp = view.findChild<QLabel*>(QStringLiteral("item-key-moment-timestamp"));
    ASSERT_TRUE(stamp);
    // The key moment has no timestamp in its JSON, and a dash stands in its place.
    EXPECT_EQ(stamp->text(), QStringLiteral("—"));
    auto shows = [](QWidget& page, auto* child) { return child && child->isVisibleTo(&page); };
    EXPECT_TRUE(shows(view, view.findChild<QPushButton*>(QStringLiteral("item-summary-audio-create-button"))));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("item-detail-kind"))->text(), QStringLiteral("Article"));
    ItemDetailView untitled({ item(itemJson("i1")), false, false, false });
    EXPECT_EQ(untitled.findChild<QLabel*>(QStringLiteral("item-detail-title"))->text(), QStringLiteral("Untitled"));
    EXPECT_TRUE(shows(untitled, untitled.findChild<QWidget*>(QStringLiteral("item-summary-placeholder"))));
    // With no summary there is nothing to read aloud, so the button that creates the audio stays
    // hidden and the placeholder shows.
    EXPECT_FALSE(shows(untitled, untitled.findChild<QPushButton*>(QStringLiteral("item-summary-audio-create-button"))));
}

TEST(InboxItemDetailView, AnUpdateKeepsTheScrollPositionAndTheSelection)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    QString points;
    // Forty points in a view 300 pixels high make the page long enough to scroll.
    for (int point = 0; point < 40; ++point)
        points += QStringLiteral("%1\"Point %2\"").arg(point ? QStringLiteral(",") : QString()).arg(point);
    const QString extra
        = QStringLiteral(R"(,"title":"Quarterly plan","summary":{"summary":"Sum","key_points":[%1]})").arg(points);
    ItemDetailView view({ item(itemJson("i1", "ready", extra.toUtf8())), false, false, false });
    view.resize(500, 300);
    view.show();
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("item-detail-root"));
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A scroll bar clamps its value to its range, so on a shorter page the 200 set next would
    // quietly become less and the later comparisons would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    auto* title = view.findChild<QLabel*>(QStringLiteral("item-detail-title"));
    ASSERT_TRUE(title);
    title->setSelection(0, 9);
    ASSERT_EQ(title->selectedText(), QStringLiteral("Quarterly"));
    // Kept for comparison: a rebuilt page would have another content widget, and with the old one
    // the selection and the scroll position would be lost.
    QWidget* content = scroll->widget();

    // The summary audio starts: the controls change, the page stays.
    view.setInputs({ item(itemJson("i1", "ready", extra.toUtf8())), true, false, false });
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->widget(), content);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("item-detail-title")), title);
    EXPECT_EQ(title->selectedText(), QStringLiteral("Quarterly"));
    EXPECT_EQ(bar->value(), 200);
    auto* progress = view.findChild<QWidget*>(QStringLiteral("item-summary-audio-progress"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());

    // The service's status changes: still the same page, scrolled as it was.
    view.setInputs({ item(itemJson("i1", "summarizing", extra.toUtf8())), false, false, false });
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->widget(), content);
    EXPECT_EQ(title->selectedText(), QStringLiteral("Quarterly"));
    EXPECT_EQ(bar->value(), 200);
    // Uses the pointer found before the update, so the progress row must be hidden and not
    // destroyed when the audio request ends.
    EXPECT_FALSE(progress->isVisible());
}
