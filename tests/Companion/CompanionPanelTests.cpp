/*
 * Checks the chat panel from the outside and its text, layout and drawing helpers directly. The
 * panel tests register replies on a fake service, show a view, then act through clicks or by
 * awaiting the view's own tasks, and compare its state, its widgets and the requests the service
 * received. Where a reply fails, comes late or streams slowly, the reply is scripted first and the
 * test waits on a visible condition rather than on timing alone. The helper tests need no server:
 * most of them run a table of cases with literal expected values, under a trace that names the
 * failing case.
 */
#include "ChatTestSupport.h"
#include "Companion/CitationDisplay.h"
#include "Companion/CompanionSymbols.h"
#include "Companion/CompanionText.h"
#include "Companion/FlowLayout.h"
#include "Companion/StreamedText.h"
#include "Companion/StreamingTextView.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <limits>

using namespace vell;
using namespace vell::test;

namespace {

// Covers which thread opens first: the initial one if it is listed, otherwise the first of the
// list, and nothing for an empty list. Without a switcher a given initial thread opens directly
// and the list is not requested at all.
TEST_F(ChatTest, FirstLoadOpensTheRightThread)
{
    struct Case {
        const char* name;
        std::optional<QString> initial;
        bool switcher;
        QByteArray list;
        std::optional<QString> opened; // the thread requested, none when nothing opens
        bool listRequested;
    };
    const std::vector<Case> cases {
        { "first of three", std::nullopt, true, chatListJson({ "c1", "c2", "c3" }), QStringLiteral("c1"), true },
        { "initial listed", QStringLiteral("c3"), true, chatListJson({ "c1", "c2", "c3" }), QStringLiteral("c3"),
            true },
        { "initial not listed", QStringLiteral("zz"), true, chatListJson({ "c1", "c2" }), QStringLiteral("c1"), true },
        { "empty list", std::nullopt, true, chatListJson({}), std::nullopt, true },
        { "no switcher, initial", QStringLiteral("c7"), false, {}, QStringLiteral("c7"), false },
        { "no switcher, no initial", std::nullopt, false, chatListJson({ "c4" }), QStringLiteral("c4"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own service and client, so its request counts start at zero. The view
        // is declared after both and is therefore destroyed before them.
        FakeService service;
        APIClient client(service.baseUrl(), QStringLiteral("tok"));
        service.on("GET", "/api/companion/chats").reply(200, c.list);
        // Answers each path other than the list with a thread named after the last path segment:
        // "/api/companion/chats/c3" gives a detail for "c3". A wrongly chosen thread would thus
        // load without an error, and the checks on the id and the target have to catch it.
        service.otherwise().handle([](const RecordedRequest& request) {
            const QByteArray id = request.path.mid(request.path.lastIndexOf('/') + 1);
            return FakeResponse::json(200, detailJson(id.constData(), messageJson("m", "assistant", "hello")));
        });
        CompanionView::Services services;
        services.speech = tts;
        services.presenter = presenter;
        services.defaults = defaults.get();
        CompanionView view(&client, {}, c.initial, c.switcher, nullptr, services);
        view.show();
        // Two requests are due when the list is fetched and a thread follows from it. One is due
        // for the empty list, which leads nowhere, and for the direct initial thread, which skips
        // the list.
        ASSERT_TRUE(service.waitForRequests(c.opened && c.listRequested ? 2 : 1));
        // Leaves time for a surplus request to arrive, so that the exact counts below would notice
        // it.
        FakeService::waitUntil([] { return false; }, 50);
        EXPECT_EQ(service.requests("GET", "/api/companion/chats").size(), c.listRequested ? 1 : 0);
        EXPECT_EQ(view.activeChatId(), c.opened);
        if (c.opened) {
            ASSERT_TRUE(FakeService::waitUntil([&] { return view.messages().size() == 1; }));
            const auto last = service.requests().back();
            EXPECT_EQ(last.target, "/api/companion/chats/" + c.opened->toUtf8()) << "no query items";
        } else {
            EXPECT_TRUE(view.messages().empty());
        }
        if (!c.listRequested) {
            EXPECT_TRUE(view.chats().empty());
        }
        // The toggle button must be absent from the widget tree without a switcher, not merely
        // hidden.
        EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("vell-toggle-chats-button")) != nullptr, c.switcher);
    }
}

// A long answer takes the panel's width less the margin on the other side
// (up to the bubble's limit), a short one stays compact; the composer takes
// the panel's width.
TEST_F(ChatTest, BubblesAndTheComposerTakeThePanelsWidth)
{
    // Twelve times 37 characters, 444 in all, is enough to push the bubble to its widest.
    const QByteArray longAnswer = QByteArray("Here is what you promised this week. ").repeated(12);
    fake.on("GET", "/api/companion/chats/c1")
        .reply(200,
            detailJson(
                "c1", messageJson("m1", "user", "Hi") + "," + messageJson("m2", "assistant", longAnswer.constData())));
    auto view = makeView(QStringLiteral("c1"), false);
    view->resize(1000, 700);
    show(*view, 1);
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->messages().size() == 2; }));
    FakeService::waitUntil([] { return false; }, 50);
    std::vector<QWidget*> bubbles;
    // Bubbles that exist but are hidden are left out, so the count is of what is on screen.
    for (QWidget* bubble : view->findChildren<QWidget*>(QStringLiteral("vell-message-bubble")))
        if (bubble->isVisible())
            bubbles.push_back(bubble);
    ASSERT_EQ(bubbles.size(), 2u);
    const auto user = std::find_if(
        bubbles.begin(), bubbles.end(), [](QWidget* bubble) { return bubble->property("fromUser").toBool(); });
    ASSERT_NE(user, bubbles.end());
    // The order in which findChildren() lists the two is not relied on: the fromUser property
    // picks the user's bubble and the other one is the answer.
    QWidget* answer = *user == bubbles.front() ? bubbles.back() : bubbles.front();
    const int row = answer->parentWidget()->width();
    // A row of 700 allows 700 - 80 = 620; from a row of 740 on, the limit of 660 takes over.
    EXPECT_EQ(answer->width(), std::min(660, row - 80)) << "row " << row;
    EXPECT_LT((*user)->width(), answer->width() / 3) << "a short message stays compact";
    auto* editor = view->findChild<QWidget*>(QStringLiteral("vell-message-editor"));
    ASSERT_TRUE(editor);
    EXPECT_GT(editor->width(), 500) << "the composer spans the panel";
}

TEST_F(ChatTest, FailedLoadsShowTheirErrorAndKeepTheOpenThread)
{
    fake.on("GET", "/api/companion/chats").reply(500, R"({"detail":"list down"})");
    auto view = makeView(std::nullopt, true);
    // Only one request is expected, because a failed list offers no thread to open.
    show(*view, 1);
    ASSERT_TRUE(view->errorMessage().has_value());
    EXPECT_TRUE(view->chats().empty());

    // A bare 404: the status's reason never reaches the screen, a sentence does.
    fake.on("GET", "/api/companion/chats/c5").reply(FakeResponse::text(404, "", "text/plain"));
    awaitTask(view->openChat(QStringLiteral("c5")));
    // The thread becomes the active one even though its load failed, and it stays so with no
    // messages.
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c5"));
    EXPECT_TRUE(view->messages().empty());
    ASSERT_TRUE(view->errorMessage().has_value());
    const QString shown = *view->errorMessage();
    EXPECT_FALSE(shown.isEmpty());
    for (const char* raw : { "404", "HTTP" })
        EXPECT_FALSE(shown.contains(QLatin1String(raw))) << shown.toStdString();
}

// Opens two threads so that the first one's reply arrives last. The view has to go by the thread
// that is active when a reply arrives, not by the order of arrival.
TEST_F(ChatTest, AThreadReplyArrivingAfterAnotherWasOpenedIsDropped)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({}));
    auto view = makeView(std::nullopt, true);
    show(*view, 1);
    auto gate = std::make_shared<FakeGate>();
    // The gate holds this reply back until the test opens it, which makes the late arrival certain
    // instead of a matter of timing.
    fake.on("GET", "/api/companion/chats/slow")
        .reply(FakeResponse::json(200, detailJson("slow", messageJson("s", "user", "slow"))).after(gate));
    fake.on("GET", "/api/companion/chats/fast").reply(200, detailJson("fast", messageJson("f", "user", "fast")));
    auto slow = view->openChat(QStringLiteral("slow"));
    // The list was the first request and this thread is the second. Waiting for it proves that the
    // slow load is under way before the fast one starts.
    ASSERT_TRUE(fake.waitForRequests(2));
    awaitTask(view->openChat(QStringLiteral("fast")));
    gate->open();
    // Once the slow task has ended, its reply has had its chance to overwrite the messages, so the
    // checks below cannot pass too early.
    awaitTask(std::move(slow));
    ASSERT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(view->messages()[0].id, "f");
    EXPECT_EQ(view->activeChatId(), QStringLiteral("fast"));
}

TEST_F(ChatTest, NewThreadGoesToTheFrontAndAFailureChangesNothing)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c1" }));
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", messageJson("m", "user", "x")));
    auto view = makeView(std::nullopt, true);
    show(*view, 2);
    // The open thread's message must be there first, or the later check that the failure kept it
    // would have nothing to compare with.
    ASSERT_TRUE(waitFor([&] { return view->messages().size() == 1; }));
    // The replies are used up in order: the click gets the 500 and the direct call further down
    // gets the 201.
    fake.on("POST", "/api/companion/chats").reply(500, R"({"detail":"no"})").reply(201, chatJson("c2"));
    view->flushUpdates();
    QTest::mouseClick(find<QPushButton>(*view, "vell-new-chat-button"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->errorMessage().has_value(); }));
    EXPECT_EQ(view->chats().size(), 1u);
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c1"));
    EXPECT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(fake.requests("POST", "/api/companion/chats").at(0).body, "{}") << "no scope";

    // The same action as the click, but awaited, so the new thread is in place when the checks
    // run.
    awaitTask(view->startNewChat());
    ASSERT_EQ(view->chats().size(), 2u);
    // The new thread stands before c1 and starts out empty; the message of c1 must not remain on
    // screen.
    EXPECT_EQ(view->chats()[0].id, "c2");
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c2"));
    EXPECT_TRUE(view->messages().empty());
}

// Walks one view through a series of deletes. Each step builds on the list the previous one left:
// c1, c2, c3, then c1, c3, then c1, then nothing.
TEST_F(ChatTest, TheSidebarListsThreadsAndDeletesBehindTheConfirmation)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c1", "c2", "c3" }));
    // The first request to delete c3 fails; every other delete succeeds.
    auto c3Deletes = std::make_shared<int>(0);
    // The counter is raised only for c3, since the && stops at other ids. Its old value is
    // compared, so the first delete of c3 sees 0 and fails, while the second sees 1 and succeeds.
    // The lambda holds a share of the counter and keeps it alive for as long as the handler
    // exists.
    fake.otherwise().handle([c3Deletes](const RecordedRequest& request) {
        const QByteArray id = request.path.mid(request.path.lastIndexOf('/') + 1);
        if (request.method == "DELETE")
            return id == "c3" && (*c3Deletes)++ == 0 ? FakeResponse::json(500, R"({"detail":"nope"})")
                                                     : FakeResponse::json(204, "");
        // The single message carries the thread's own id, so messages()[0].id tells whose content
        // is loaded, independently of activeChatId().
        return FakeResponse::json(200, detailJson(id.constData(), messageJson(id.constData(), "user", "x")));
    });
    auto view = makeView(std::nullopt, true);
    show(*view, 2);
    view->flushUpdates();
    QTest::mouseClick(find<QPushButton>(*view, "vell-toggle-chats-button"), Qt::LeftButton);
    view->flushUpdates();
    auto rows = view->findChildren<QWidget*>(QStringLiteral("vell-chat-row"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->property("active").toBool());
    // Updated at 11:00 with the panel's clock fixed at 12:00.
    EXPECT_EQ(find<QLabel>(*rows[1], "vell-chat-row-date")->text(), QStringLiteral("1 hr. ago"));

    // Open c2 from its row.
    QTest::mouseClick(find<QPushButton>(*rows[1], "vell-chat-row-open"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !view->messages().empty() && view->messages()[0].id == "c2"; }));

    // Cancelled confirmation: nothing happens.
    presenter->answerDelete = false;
    // The presenter answers inside this call, so the effect of a refusal can be checked at once,
    // without waiting.
    view->confirmDelete(view->chats()[1]);
    EXPECT_FALSE(view->deletingChat().has_value());
    EXPECT_EQ(view->chats().size(), 3u);
    ASSERT_EQ(presenter->asked.size(), 1);
    // The presenter joins title and message with a bar. The thread has no title, so the message
    // names it by a fallback that begins with "Thread · ".
    EXPECT_TRUE(presenter->asked[0].startsWith(QStringLiteral("Delete thread?|This removes “Thread · ")));

    // A failing delete keeps everything.
    presenter->answerDelete = true;
    view->confirmDelete(view->chats()[2]);
    ASSERT_TRUE(waitFor([&] { return view->errorMessage().has_value(); }));
    EXPECT_EQ(view->chats().size(), 3u);
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c2"));
    ASSERT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(view->messages()[0].id, "c2");

    // Deleting the open thread opens the first of the rest, not its neighbour.
    view->confirmDelete(view->chats()[1]);
    // Removing c2 leaves c1 and c3. The neighbour that moved into its place is c3, so ending on c1
    // shows that the choice is the first of the list.
    ASSERT_TRUE(waitFor([&] { return view->chats().size() == 2 && view->activeChatId() == QStringLiteral("c1"); }));
    // The active id can change before the content has loaded, so the message is waited for
    // separately.
    ASSERT_TRUE(waitFor([&] { return !view->messages().empty() && view->messages()[0].id == "c1"; }));

    // A thread that is not open leaves the open one alone.
    ASSERT_EQ(view->chats()[1].id, "c3");
    // Calls the delete directly, without the confirmation. This is the second request to delete
    // c3, which the handler lets through.
    awaitTask(view->deleteChat(view->chats()[1]));
    ASSERT_EQ(view->chats().size(), 1u);
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c1"));
    EXPECT_EQ(view->messages().size(), 1u);

    // The last, open thread: nothing is left and nothing opens.
    awaitTask(view->deleteChat(view->chats()[0]));
    EXPECT_TRUE(view->chats().empty());
    EXPECT_FALSE(view->activeChatId().has_value());
    EXPECT_TRUE(view->messages().empty());
    // Applies pending changes to the widgets first, since the label is read from the widget tree
    // and not from the view's state.
    view->flushUpdates();
    EXPECT_EQ(find<QLabel>(*view, "vell-no-threads")->text(), QStringLiteral("No threads yet"));
}

// Takes a rename through a blank title, a failed save and a repeated save with the same text. The
// sheet, as the presenter recorded it, has to stay up until a save succeeds.
TEST_F(ChatTest, RenameSendsTheTrimmedTitleAndKeepsTheSheetOpenOnFailure)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c1", "c2" }));
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
    auto view = makeView(std::nullopt, true);
    show(*view, 2);
    view->beginRename(view->chats()[1]);
    auto* field = find<QLineEdit>(*view, "vell-rename-chat-field");
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("Thread · "))) << "an untitled thread starts from its fallback";
    EXPECT_NE(presenter->shownSheet, nullptr);
    auto* save = find<QPushButton>(*view, "vell-rename-chat-save-button");
    // Only spaces, which trim to nothing, so there is no title to save and the button is disabled.
    field->setText(QStringLiteral("   "));
    view->flushUpdates();
    EXPECT_FALSE(save->isEnabled());

    // The first save gets the 500, the second the renamed thread.
    fake.on("PATCH", "/api/companion/chats/c2").reply(500, R"({"detail":"no"})").reply(200, chatJson("c2", "Plans"));
    field->setText(QStringLiteral("  Plans \n"));
    view->flushUpdates();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->errorMessage().has_value(); }));
    EXPECT_TRUE(view->renamingChat().has_value()) << "the sheet stays open";
    // The field keeps the text exactly as entered, spaces included; trimming applies to what is
    // sent and does not rewrite the input.
    EXPECT_EQ(field->text(), QStringLiteral("  Plans \n"));

    // Saves again without touching the field, so the title has to come from the text that survived
    // the failure.
    awaitTask(view->saveRename(*view->renamingChat()));
    EXPECT_EQ(fake.requests("PATCH", "/api/companion/chats/c2").back().body, R"({"title":"Plans"})");
    EXPECT_FALSE(view->renamingChat().has_value());
    EXPECT_EQ(presenter->shownSheet, nullptr);
    ASSERT_EQ(view->chats().size(), 2u);
    // The renamed thread replaces the old entry at index 1 and does not move to the front as a new
    // thread does.
    EXPECT_EQ(view->chats()[1].title, std::optional<std::string>("Plans")) << "it keeps its place";
}

TEST_F(ChatTest, ComposerFormsFollowTheStageAndSuggestionsFillTheInput)
{
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
    int voiceCalls = 0;
    // Passing a callback is what makes the voice button appear; the second view below has none and
    // keeps the button hidden. The counter is captured by reference and is declared before the
    // view so that it outlives it.
    auto view = makeView(QStringLiteral("c1"), false, {}, [&] { ++voiceCalls; });
    show(*view, 1);
    EXPECT_TRUE(find<QWidget>(*view, "vell-empty-state")->isVisible());
    auto* voice = find<QToolButton>(*view, "vell-voice-input-button");
    ASSERT_TRUE(voice->isVisible());
    QTest::mouseClick(voice, Qt::LeftButton);
    EXPECT_EQ(voiceCalls, 1);
    // Picking a suggestion only fills the input, leaving the user free to edit it before sending.
    QTest::mouseClick(find<QPushButton>(*view, "vell-suggestion-2"), Qt::LeftButton);
    EXPECT_EQ(view->input(), QStringLiteral("Summarize my last meeting and suggest next steps."));
    EXPECT_TRUE(view->messages().empty()) << "a suggestion does not send";

    auto plain = makeView(QStringLiteral("c1"), false);
    plain->show();
    plain->flushUpdates();
    EXPECT_FALSE(find<QToolButton>(*plain, "vell-voice-input-button")->isVisible());

    // An upper-case identifier still picks Russian, for the buttons and the
    // suggestions alike.
    plain->setLocaleIdentifier(QStringLiteral("RU"));
    plain->flushUpdates();
    EXPECT_EQ(find<QPushButton>(*plain, "vell-send-button")->text(), QStringLiteral("Спросить"));
    QTest::mouseClick(find<QPushButton>(*plain, "vell-suggestion-1"), Qt::LeftButton);
    EXPECT_EQ(plain->input(), QStringLiteral("Найди, что я обещал на этой неделе."));
    // The load the view started when shown was answered before this one: it
    // has ended too before the view and its client go.
    ASSERT_TRUE(fake.waitForRequests(2));
    awaitTask(plain->openChat(QStringLiteral("c1")));
}

// The language part decides, whatever its case and with or without a region. Other languages and a
// null identifier fall back to English.
TEST(ChatText, LocaleIdentifiersPickTheLanguage)
{
    const std::vector<std::pair<QString, bool>> cases {
        { QStringLiteral("ru"), true },
        { QStringLiteral("ru_RU"), true },
        { QStringLiteral("RU"), true },
        { QStringLiteral("en_US"), false },
        { QStringLiteral("de_DE"), false },
        { QString(), false },
    };
    for (const auto& [identifier, russian] : cases)
        EXPECT_EQ(companiontext::isRussian(identifier), russian) << identifier.toStdString();
}

// Dates are given relative to a fixed now, and the largest whole unit is shown, rounded down: 125
// seconds is 2 min. with 5 seconds dropped. Less than a second ago and any moment in the future,
// such as 30 seconds ahead, read as "just now".
TEST(ChatText, RelativeDatesInShortUnits)
{
    const Timestamp now = fixedNow();
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const std::vector<std::tuple<Timestamp, QString, QString>> cases {
        { now - milliseconds(500), QStringLiteral("just now"), QStringLiteral("только что") },
        { now + seconds(30), QStringLiteral("just now"), QStringLiteral("только что") },
        { now - seconds(1), QStringLiteral("1 sec. ago"), QStringLiteral("1 сек. назад") },
        { now - seconds(125), QStringLiteral("2 min. ago"), QStringLiteral("2 мин. назад") },
        { now - seconds(86400), QStringLiteral("1 day ago"), QStringLiteral("1 дн. назад") },
        { now - seconds(5 * 365 * 86400), QStringLiteral("5 yr. ago"), QStringLiteral("5 л. назад") },
        { now - seconds(2 * 365 * 86400), QStringLiteral("2 yr. ago"), QStringLiteral("2 г. назад") },
    };
    for (const auto& [date, english, russian] : cases) {
        EXPECT_EQ(companiontext::relativeDate(date, now, false), english);
        EXPECT_EQ(companiontext::relativeDate(date, now, true), russian);
    }
}

// A chip shows the number, the recording's title and, if there is one, the time. Markup in a title
// stays literal text.
TEST(ChatCitations, ChipTextsAndOrder)
{
    Recording weekly;
    weekly.id = "r1";
    weekly.title = "Weekly <b>sync</b>";
    Recording untitled;
    untitled.id = "r2";
    const std::vector<Recording> recordings { weekly, untitled };
    // The offset is in milliseconds and is cut to whole seconds: 125400 is 125 seconds, shown as
    // 2:05.
    EXPECT_EQ((CitationDisplay { 2, "s", "r1", 125400 }).text(recordings, false),
        QStringLiteral("[2] Weekly <b>sync</b> · 2:05"));
    EXPECT_EQ((CitationDisplay { 2, "s", "r1", std::nullopt }).text(recordings, false),
        QStringLiteral("[2] Weekly <b>sync</b>"));
    // A recording without a title gets the generic word of the chosen language, and so does an id
    // that no recording has, as "zz" below.
    EXPECT_EQ((CitationDisplay { 1, "s", "r2", 5000 }).text(recordings, true), QStringLiteral("[1] Запись · 0:05"));
    EXPECT_EQ(
        (CitationDisplay { 1, "s", "zz", std::nullopt }).text(recordings, false), QStringLiteral("[1] Recording"));
    EXPECT_EQ((CitationDisplay { 3, "seg_7", "", std::nullopt }).id(), "seg_7-3");
    // Sorting goes by number and is stable: "b" with 1 comes first, while "a" and "c" share 3 and
    // keep the order they came in.
    const auto sorted = CitationDisplay::sorted({ { 3, "a", "", {} }, { 1, "b", "", {} }, { 3, "c", "", {} } });
    EXPECT_EQ(sorted[0].segmentId, "b");
    EXPECT_EQ(sorted[1].segmentId, "a");
    EXPECT_EQ(sorted[2].segmentId, "c");
}

// Checks size and placement against the same rows, since the two are separate calls that have to
// break lines alike.
TEST(ChatFlowLayout, SizesAndPlacesByTheRules)
{
    const qreal inf = std::numeric_limits<qreal>::infinity();
    struct Case {
        const char* name;
        std::optional<qreal> width;
        std::vector<QSizeF> items;
        QSizeF size;
        std::vector<QPointF> origins; // in bounds (0, 0, width or size)
    };
    // With a spacing of 6, unlimited width counts the gap after the last item too: 50 + 6 + 50 + 6
    // = 112. A finite width is returned as given, and 50 + 6 + 50 = 106 still fits in 106. An item
    // too wide even for an empty line still breaks that line, so it starts at y = 6. In the mixed
    // case the third item would end at 132, past 100, so it drops below the 30-high line to y =
    // 36.
    const std::vector<Case> cases {
        { "no children, finite", 100, {}, { 100, 0 }, {} },
        { "no children, unspecified", std::nullopt, {}, { 0, 0 }, {} },
        { "unlimited", inf, { { 50, 10 }, { 50, 20 } }, { 112, 20 }, { { 0, 0 }, { 56, 0 } } },
        { "finite width returned", 500, { { 50, 10 } }, { 500, 10 }, { { 0, 0 } } },
        { "width zero", 0, { { 10, 5 }, { 10, 5 } }, { 0, 22 }, { { 0, 6 }, { 0, 17 } } },
        { "exactly at the limit", 106, { { 50, 10 }, { 50, 10 } }, { 106, 10 }, { { 0, 0 }, { 56, 0 } } },
        { "wider first child", 10, { { 30, 20 } }, { 10, 26 }, { { 0, 6 } } },
        { "mixed heights", 100, { { 40, 10 }, { 40, 30 }, { 40, 10 } }, { 100, 46 },
            { { 0, 0 }, { 46, 0 }, { 0, 36 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::sizeFor(c.width, c.items, 6), c.size);
        // Placement needs real bounds, so an unspecified or infinite width is replaced by the
        // computed one, 112 in the unlimited case.
        const qreal boundsWidth = c.width && std::isfinite(*c.width) ? *c.width : c.size.width();
        EXPECT_EQ(FlowLayout::placementIn(QRectF(0, 0, boundsWidth, c.size.height()), c.items, 6), c.origins);
    }
}

// Laid out in a container narrower than some of them, every item keeps its
// ideal size: the over-wide one takes a line of its own and sticks out past
// the right edge, the rest wrap beside each other.
TEST(ChatFlowLayout, NeverShrinksAnItemWiderThanTheLine)
{
    QWidget holder;
    auto* flow = new FlowLayout(&holder, 6);
    const std::vector<QSize> sizes { { 60, 20 }, { 300, 24 }, { 50, 20 }, { 40, 20 } };
    std::vector<QWidget*> items;
    for (const QSize& size : sizes) {
        auto* item = new QWidget(&holder);
        // A fixed size makes the item's ideal size known exactly, which the comparison after
        // layout depends on.
        item->setFixedSize(size);
        flow->addWidget(item);
        items.push_back(item);
    }
    holder.show();
    // The widths stay below the 300 of the wide item, the last by a single pixel, and all leave
    // room for 50 + 6 + 40 = 96, so the same positions hold for each.
    for (const int width : { 120, 200, 299 }) {
        SCOPED_TRACE(width);
        flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->size(), sizes[i]) << "item " << i;
        // The first line is 20 high, so the wide item starts at 20 + 6 = 26. It ends at 50, the
        // next line starts at 56, and with 20 more the total height is 76.
        EXPECT_EQ(items[1]->geometry(), QRect(0, 26, 300, 24)) << "the wide one on a line of its own";
        // QRect::right() is the left edge plus the width minus one, so one is added to get the
        // true edge.
        EXPECT_GT(items[1]->geometry().right() + 1, width) << "sticking out past the edge";
        EXPECT_EQ(items[2]->pos(), QPoint(0, 56));
        EXPECT_EQ(items[3]->pos(), QPoint(56, 56));
        EXPECT_EQ(flow->heightForWidth(width), 76);
    }
}

// Each call passes the whole text so far, not just the new part. The first calls extend what is
// shown, "other" does not and must replace it, and a null string empties the view.
TEST(ChatStreamingText, AppendsWhatContinuesTheTextAndStartsOverOtherwise)
{
    StreamingTextView view;
    view.resize(300, 100);
    view.show();
    view.setStreamText(QStringLiteral("<b>Hel"));
    view.setStreamText(QStringLiteral("<b>Hello</b>\nnext line"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("<b>Hello</b>\nnext line")) << "markup stays text";
    EXPECT_EQ(view.document()->blockCount(), 2);
    const int twoLines = view.height();
    view.setStreamText(QStringLiteral("<b>Hello</b>\nnext line\nthird\nfourth"));
    // The height may follow the text only after a few turns of the event loop, so it is waited for
    // and not read at once.
    EXPECT_TRUE(FakeService::waitUntil([&] { return view.height() > twoLines; }, 2000)) << "as tall as its text";
    view.setStreamText(QStringLiteral("other"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("other"));
    view.setStreamText(QString());
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

// Compares text stored in pieces of kPieceChars units with a plain QString built from the same
// appends. The cases fill a piece exactly, overrun it by one, and place a surrogate pair where the
// boundary would cut it in half.
TEST(ChatStreamedText, KeepsTheTextWholeAndInOrderAcrossItsPieces)
{
    constexpr qsizetype piece = StreamedText::kPieceChars;
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        const char* name;
        std::vector<QString> appends;
    };
    const std::vector<Case> cases {
        { "empty", {} },
        { "one short append", { QStringLiteral("hello") } },
        { "exactly one piece", { QString(piece, QLatin1Char('a')) } },
        { "one piece and one character", { QString(piece, QLatin1Char('a')), QStringLiteral("b") } },
        { "one append over three pieces", { QString(2 * piece + 7, QLatin1Char('c')) } },
        { "a surrogate pair across the end of a piece", { QString(piece - 1, QLatin1Char('d')) + pair + "e" } },
        { "a surrogate pair as the last free place's one append", { QString(piece - 1, QLatin1Char('f')), pair } },
        { "many small appends", std::vector<QString>(5000, QStringLiteral("word ")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamedText text;
        QString expected;
        for (const QString& append : c.appends) {
            text.append(append);
            expected += append;
        }
        ASSERT_EQ(text.size(), expected.size());
        EXPECT_EQ(text.isEmpty(), expected.isEmpty());
        EXPECT_EQ(text.toString(), expected);
        for (qsizetype i : { qsizetype(0), piece - 1, piece, piece + 1, expected.size() - 1 }) {
            // Short texts do not reach the piece boundary, and for the empty text size() - 1 is
            // -1, so indexes outside the text are skipped.
            if (i >= 0 && i < expected.size()) {
                EXPECT_EQ(text.at(i), expected.at(i)) << "at " << i;
            }
        }
        // Any range comes out as it is in the whole, and no part ends
        // between the halves of a pair.
        for (const auto& [from, to] : std::vector<std::pair<qsizetype, qsizetype>> {
                 { 0, expected.size() }, { 3, piece + 2 }, { piece - 2, 2 * piece + 1 }, { piece, piece } }) {
            // The expected range is clamped here, while forEachPart() gets the raw bounds and has
            // to clamp them itself. For "hello", the range from 3 to piece + 2 becomes 3..5 and
            // yields "lo".
            const qsizetype start = std::min(from, expected.size());
            const qsizetype end = std::max(start, std::min(to, expected.size()));
            QString joined;
            bool wholeParts = true;
            text.forEachPart(from, to, [&](QStringView part) {
                joined += part;
                // The last part is exempt because the requested end may itself fall inside a pair;
                // only cuts made between parts must avoid one.
                const bool last = start + joined.size() == end;
                wholeParts = wholeParts && (last || part.isEmpty() || !part.back().isHighSurrogate());
            });
            EXPECT_EQ(joined, expected.mid(start, end - start)) << from << ".." << to;
            EXPECT_TRUE(wholeParts) << from << ".." << to;
        }
        // The two tests look in opposite directions: isPrefixOf() asks whether the argument
        // continues this text, startsWith() whether this text begins with the argument.
        EXPECT_TRUE(text.isPrefixOf(expected + "more"));
        EXPECT_TRUE(text.startsWith(QStringView(expected).first(expected.size() / 2)));
        // An empty text has no last unit to change, and first(size - 1) would be given a negative
        // length.
        if (!expected.isEmpty()) {
            QString other = expected;
            // Changing only the last unit forces both comparisons to run to the very end, through
            // the last piece.
            other[other.size() - 1] = QLatin1Char('#');
            EXPECT_FALSE(text.isPrefixOf(other));
            EXPECT_FALSE(text.startsWith(other));
            EXPECT_FALSE(text.isPrefixOf(QStringView(expected).first(expected.size() - 1)));
        }
        text.clear();
        EXPECT_TRUE(text.isEmpty());
        EXPECT_TRUE(text.toString().isEmpty());
    }
}

TEST(ChatSymbols, EverySymbolHasADrawingWithoutAnIconTheme)
{
    for (const char* name : { "sparkles", "speaker.wave.2.fill", "speaker.slash", "bubble.left",
             "bubble.left.and.bubble.right", "plus", "ellipsis", "mic.fill", "stop.fill", "paperplane.fill" }) {
        SCOPED_TRACE(name);
        const QPixmap pixmap = companionsymbols::tinted(QString::fromLatin1(name), Qt::red, 16).pixmap(16, 16);
        ASSERT_FALSE(pixmap.isNull());
        const QImage image = pixmap.toImage();
        bool drawn = false;
        // One pixel that is not fully transparent is enough; both loops stop there.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << "something is drawn";
    }
    EXPECT_TRUE(companionsymbols::symbol(QStringLiteral("unknown")).isNull());
}

// Sends one huge token and records the size shown after each update, to prove that the text is let
// out in bounded steps and still arrives complete.
TEST_F(ChatTest, AnAnswerThatArrivesAtOnceIsShownAFewThousandCharactersATurnAndWhole)
{
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
    auto view = makeView(QStringLiteral("c1"), false);
    show(*view, 1);
    // One token of 30,000 characters with a character of two UTF-16 units
    // every 1,000, one of them across the first update's end; the stream stays
    // open after it.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString answer;
    while (answer.size() < 30000) {
        // Each round normally adds 998 + 2 = 1,000 units. At 3,000 it adds 1,095 letters, so the
        // pair takes up indexes 4095 and 4096 and a cut after 4,096 units would split it. The
        // rounds end at 30,097, and the last line makes it 30,101.
        answer += QString(answer.size() == 3000 ? 1095 : 998, QLatin1Char('w'));
        answer += pair;
    }
    answer += QStringLiteral("\nend");
    // Newlines are escaped because a raw one would break both the JSON string and the event's
    // single data line.
    FakeResponse stream = FakeResponse::eventStream(
        { frame("token", R"({"text":")" + answer.toUtf8().replace("\n", "\\n") + R"("})") });
    stream.chunks.push_back({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})"), 20000 });
    fake.on("POST", "/api/companion/chats/c1/messages").reply(stream);

    auto* text = view->findChild<StreamingTextView*>(QStringLiteral("vell-message-text"));
    ASSERT_NE(text, nullptr);
    std::vector<qsizetype> shown;
    bool splitPair = false;
    QObject::connect(view.get(), &CompanionView::updated, view.get(), [&] {
        // The signal may fire without any new text, so only changes of size are recorded.
        if (shown.empty() || shown.back() != text->streamTextSize())
            shown.push_back(text->streamTextSize());
        const QString now = text->toPlainText();
        splitPair = splitPair || (!now.isEmpty() && now.back().isHighSurrogate());
    });
    view->setInput(QStringLiteral("q"));
    awaitTask(view->send());
    // The size on screen, and not the end of send(), tells that the whole answer has been shown.
    ASSERT_TRUE(waitFor([&] { return text->streamTextSize() == answer.size(); }));
    // With at most 4,097 units a step, 30,101 units take at least eight steps, so seven is a floor
    // with some slack.
    EXPECT_GE(shown.size(), 7u) << "a few thousand characters a turn";
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i] - shown[i - 1], 4097) << "update " << i;
    EXPECT_FALSE(splitPair) << "no update ends between the halves of a pair";
    EXPECT_EQ(text->toPlainText(), answer);
    EXPECT_EQ(view->streamingText(), answer);
}

// Streams text in two parts with a pause between them, so that the list can be scrolled away from
// its end before the second part arrives.
TEST_F(ChatTest, StreamedTextFollowsTheEndOnlyNearTheBottom)
{
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
    auto view = makeView(QStringLiteral("c1"), false);
    view->resize(600, 400);
    show(*view, 1);
    EXPECT_TRUE(view->isNearBottom());
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    // A long first token, a short one two seconds later, then the stream
    // stays open for the rest of the test.
    FakeResponse stream
        = FakeResponse::eventStream({ frame("token", "{\"text\":\"" + many.toUtf8().replace("\n", "\\n") + "\"}") });
    stream.chunks.push_back({ frame("token", R"({"text":"more"})"), 2000 });
    stream.chunks.push_back({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})"), 20000 });
    fake.on("POST", "/api/companion/chats/c1/messages").reply(stream);
    view->setInput(QStringLiteral("q"));
    awaitTask(view->send());
    auto* bar = find<QScrollArea>(*view, "vell-message-list")->verticalScrollBar();
    // Two hundred lines are laid out (the text view may take a few turns).
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 2000 && bar->value() == bar->maximum(); }))
        << "streamed text keeps the list at its end";
    EXPECT_TRUE(view->isNearBottom());
    // Makes sure that the second token is still to come; otherwise the scroll below would happen
    // too late to test anything.
    ASSERT_FALSE(view->streamingText().endsWith(QStringLiteral("more")));

    bar->setValue(0);
    EXPECT_FALSE(view->isNearBottom()) << "more than 80 points of list below the visible area";
    ASSERT_TRUE(waitFor([&] { return view->streamingText().endsWith(QStringLiteral("more")); }));
    // Applies the new token to the widgets first, so that an unwanted scroll would already have
    // happened when the position is read.
    view->flushUpdates();
    EXPECT_EQ(bar->value(), 0) << "tokens do not scroll a list the user scrolled up";

    // 40 above the end lies within the 80 that count as near, so being near does not require
    // standing exactly at the end.
    bar->setValue(bar->maximum() - 40);
    EXPECT_TRUE(view->isNearBottom()) << "within 80 points of the end";
}

} // namespace
