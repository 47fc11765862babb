/*
 * Runs a companion panel through chat turns against a scripted service: text is sent, an event
 * stream answers, and the thread and the chat list are loaded again. The fixture opens thread c1,
 * sends text and waits for the turn's end through one signal spy, which a new send replaces.
 * Replies are scripted before the step that asks for them, and gates or long chunk delays hold a
 * reply back so that a half-finished turn can be examined. State is read straight from the view,
 * while the tests call flushUpdates before they look at buttons, labels or focus.
 */
#include "ChatTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <ctime>
#include <utility>

using namespace vell;
using namespace vell::test;
using Stage = CompanionView::TurnStage;

namespace {

// The message route of thread c1, which openView opens. Tests that create thread c9 spell out that
// thread's own route.
const char* kMessages = "/api/companion/chats/c1/messages";

// Adds the steps that the turn tests share to ChatTest. A typical order is openView, script the
// replies, sendText, then waitForTurn.
class TurnTest : public ChatTest {
protected:
    // Names the focused widget by object name and class for failure messages, and copes with no
    // widget having the focus.
    static std::string focusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() + " " + focus->metaObject()->className() : "nothing";
    }

    // A view with thread c1 open and empty.
    std::unique_ptr<CompanionView> openView()
    {
        // This load is the first request for c1, so in the tests below a count of 1 means that
        // nothing was reloaded and 2 means one reload.
        fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
        auto view = makeView(QStringLiteral("c1"), false);
        show(*view, 1);
        return view;
    }

    // Scripts the two loads that follow a turn: the thread with the given messages, and the list
    // with c2 ahead of c1. Call it after the view has opened, because the opening load uses the
    // same thread route.
    void scriptReload(const QByteArray& messages)
    {
        fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", messages));
        fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c2", "c1" }));
    }

    // Sends text and returns once the send task is done, which is before the answer has streamed:
    // callers go on to watch the stage and the tokens. With no thread open, the task also covers
    // creating one.
    void sendText(CompanionView& view, const QString& text)
    {
        // The spy has to exist before the send, or a turn that ends quickly would be missed. A new
        // one also drops the ends recorded for earlier sends.
        m_turnEnds = std::make_unique<QSignalSpy>(&view, &CompanionView::turnFinished);
        view.setInput(text);
        awaitTask(view.send());
    }

    // The last send's turn has ended, its reloads included (none is left on
    // the network), with the thread's messages in place of the local one.
    bool waitForTurn(CompanionView& view, int ms = 5000)
    {
        return waitFor(
            [&] {
                // The emptiness check must precede back(), which is undefined on an empty vector.
                // rfind with position 0 matches at the start alone: an id beginning with "local-"
                // gives 0 and keeps the wait going, while "a1" gives npos and passes. An idle
                // stage is not enough, since the view is idle before the reload has come in.
                return m_turnEnds && !m_turnEnds->isEmpty() && view.stage() == Stage::idle && !view.messages().empty()
                    && view.messages().back().id.rfind("local-", 0) != 0;
            },
            ms);
    }

private:
    // Null until the first sendText, which is why waitForTurn tests the pointer first.
    std::unique_ptr<QSignalSpy> m_turnEnds;
};

// Follows one turn with many kinds of event through three states: the local message right after
// the send, the held answer after done, and the reloaded thread.
TEST_F(TurnTest, AStreamedAnswerFillsTheTurnThenTheThreadIsReloaded)
{
    auto view = openView();
    // The second tool's name contains the first call's id, and its own id starts with it, so a
    // result matched by loose text could land on the wrong note. The result for "none" belongs to
    // no call and must leave no note. Of the three citations with index 2, two share span start 0
    // and one starts at 5, so two remain.
    const QByteArray body = frame("turn_start", R"({"message_id":"m","conversation_id":"c1"})")
        + frame("tool_call", R"({"call_id":"k1","tool":"search"})")
        + frame("tool_call", R"({"call_id":"k1b","tool":"search k1"})")
        + frame("tool_result", R"({"call_id":"k1","summary":"3 hits"})")
        + frame("tool_result", R"({"call_id":"none","summary":"lost"})") + frame("token", R"({"text":"Hel"})")
        + frame("token", R"({"text":"lo"})")
        + frame("citation",
            R"({"index":2,"segment_id":"s","recording_id":"r","start_ms":125400,"span_start":0,"span_end":3})")
        + frame(
            "citation", R"({"index":2,"segment_id":"s","recording_id":"r","start_ms":1,"span_start":0,"span_end":9})")
        + frame("citation", R"({"index":2,"segment_id":"s","recording_id":"r","span_start":5,"span_end":9})")
        + frame("action_proposed", R"({"action_id":"a","kind":"k","tool":"mail","preview":"p","expires_at":"x"})")
        + frame("action_result", R"({"action_id":"a","status":"done","detail":"d"})")
        + frame("memory_updated", R"({"block":"b","operation":"o"})") + frame("narration", R"({"text":"n"})")
        + frame("error", R"({"code":"tool","message":"<b>search</b> failed"})")
        + frame("done", R"({"message_id":"m","model":"x","latency_ms":1})");
    // Split into odd pieces so that frames straddle reads.
    std::vector<QByteArray> pieces;
    // With 23 bytes to a piece, frame borders fall inside pieces and the parser has to keep a
    // partial frame between reads. The last piece is whatever remains, as mid() stops at the end.
    for (qsizetype at = 0; at < body.size(); at += 23)
        pieces.push_back(body.mid(at, 23));
    // Holds back the thread reload, so the moment between done and the reloaded messages lasts
    // long enough to be checked.
    auto gate = std::make_shared<FakeGate>();
    fake.on("POST", kMessages).reply(FakeResponse::eventStream(pieces, 1));
    fake.on("GET", "/api/companion/chats/c1")
        .reply(FakeResponse::json(
            200, detailJson("c1", messageJson("u1", "user", "hi") + "," + messageJson("a1", "assistant", "Hello")))
                   .after(gate));
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c2", "c1" }));

    // The surrounding blanks and the line break are there to show that the text is trimmed, both
    // in the local message and in the request body.
    sendText(*view, QStringLiteral("  hi \n"));
    ASSERT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(view->messages()[0].plainText(), "hi");
    EXPECT_EQ(view->messages()[0].id.rfind("local-", 0), 0u);
    EXPECT_EQ(view->input(), QString());
    // The second request for the thread is the reload, so its arrival shows that the stream has
    // been worked through although the gate still holds the answer.
    ASSERT_TRUE(waitFor([&] { return fake.requests("GET", "/api/companion/chats/c1").size() == 2; }));
    // After done, before the reload: idle already, the answer still held.
    EXPECT_EQ(view->stage(), Stage::idle);
    EXPECT_EQ(view->streamingText(), QStringLiteral("Hello"));
    // The result is appended to the note of its own call, and the call without a result keeps its
    // open ellipsis. The approval and the finished action add a note each, while the memory and
    // narration events add none.
    EXPECT_EQ(view->streamingToolNotes(),
        (QStringList { QStringLiteral("search (k1)… → 3 hits"), QStringLiteral("search k1 (k1b)…"),
            QStringLiteral("Approval needed: mail"), QStringLiteral("Action done") }));
    ASSERT_EQ(view->streamingCitations().size(), 2u) << "a repeat of index, segment and span start is dropped";
    EXPECT_EQ(view->streamingCitations()[1].spanStart, 5);
    EXPECT_EQ(view->errorMessage(), QStringLiteral("<b>search</b> failed"));
    // The date between the two checked parts changes from day to day, so just the start and the
    // end of the body are compared.
    const auto sent = fake.requests("POST", kMessages).at(0);
    EXPECT_TRUE(sent.body.startsWith(R"({"content":"hi","client_local_date":")")) << sent.body.toStdString();
    EXPECT_TRUE(sent.body.endsWith(R"("client_capabilities":["actions_v1"]})")) << sent.body.toStdString();

    gate->open();
    ASSERT_TRUE(waitForTurn(*view));
    EXPECT_EQ(view->messages().size(), 2u);
    ASSERT_TRUE(waitFor([&] { return view->chats().size() == 2; }));
    // The reloaded list puts c2 first, yet the thread of the turn stays open.
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c1"));
    EXPECT_TRUE(view->streamingText().isEmpty());
    EXPECT_TRUE(view->streamingToolNotes().isEmpty());
    EXPECT_EQ(view->errorMessage(), QStringLiteral("<b>search</b> failed")) << "the stream's error stays shown";
    view->flushUpdates();
    // The message holds markup on purpose: a label that detected rich text would render the tags
    // instead of showing them as received.
    auto* error = find<QLabel>(*view, "vell-error-text");
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->text(), QStringLiteral("<b>search</b> failed"));
}

// A stream can end early in three ways, and after each the thread must still be reloaded. A stream
// that merely ends without done counts as complete and sets no error; the other two set one.
TEST_F(TurnTest, ACutOrMalformedStreamShowsItsErrorAndTheTurnStillCompletes)
{
    struct Case {
        const char* name;
        FakeResponse response;
    };
    const QByteArray token = frame("token", R"({"text":"part"})");
    // In the last case the cut comes five bytes into the second frame: the first token arrives
    // whole and the second cannot be parsed.
    std::vector<Case> cases {
        { "no done", FakeResponse::eventStream({ token }) },
        { "malformed frame", FakeResponse::eventStream({ token, frame("token", "{\"text\":") }) },
        { "dropped connection", FakeResponse::eventStream({ token, token }).dropAfter(token.size() + 5) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route has to be scripted anew in each round, since the round before left it
        // answering with the reloaded messages.
        fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
        auto view = makeView(QStringLiteral("c1"), false);
        // The service's request count runs on across the rounds, so the new view's load is one
        // more than all requests so far.
        show(*view, static_cast<int>(fake.requests().size()) + 1);
        fake.on("POST", kMessages).reply(c.response);
        scriptReload(messageJson("u1", "user", "q") + "," + messageJson("a1", "assistant", "part"));
        sendText(*view, QStringLiteral("q"));
        ASSERT_TRUE(waitForTurn(*view));
        EXPECT_EQ(view->messages().size(), 2u) << "nothing received is lost: the thread is reloaded";
        if (std::string(c.name) != "no done")
            EXPECT_TRUE(view->errorMessage().has_value());
        else
            EXPECT_FALSE(view->errorMessage().has_value());
    }
}

// Stop has to clear the turn within the click itself. The turn's own end and the closed connection
// follow later and are waited for.
TEST_F(TurnTest, StopDuringTokensEmptiesTheTurnAtOnceAndAbortsTheReply)
{
    auto view = openView();
    const QByteArray token = frame("token", R"({"text":"a"})");
    FakeResponse slow = FakeResponse::eventStream({ token });
    // The second token is held back for 20 seconds, so the stream is still open when Stop is
    // clicked and cannot have ended by itself.
    slow.chunks.push_back({ token, 20000 });
    fake.on("POST", kMessages).reply(slow);
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::composing; }));
    // Taken before the click, because connections closed earlier are counted as well.
    const int disconnectsBefore = fake.disconnectCount();
    view->flushUpdates();
    QTest::mouseClick(find<QPushButton>(*view, "vell-stop-button"), Qt::LeftButton);
    EXPECT_EQ(view->stage(), Stage::idle);
    EXPECT_TRUE(view->streamingText().isEmpty());
    EXPECT_FALSE(view->hasRunningTurn());
    // Made after the click, so it counts an end that comes from a later pass of the event loop and
    // not from within the click.
    QSignalSpy finished(view.get(), &CompanionView::turnFinished);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }))
        << "the turn's loop ends without waiting for the stream";
    ASSERT_TRUE(waitFor([&] { return fake.disconnectCount() > disconnectsBefore; })) << "the reply is aborted";
    // The condition is never true, so this simply runs for 100 ms and gives an unwanted reload
    // time to show up in the request count.
    FakeService::waitUntil([] { return false; }, 100);
    EXPECT_EQ(fake.requests("GET", "/api/companion/chats/c1").size(), 1) << "no reload after Stop";
    ASSERT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(view->messages()[0].id.rfind("local-", 0), 0u);
    view->flushUpdates();
    EXPECT_TRUE(find<QPushButton>(*view, "vell-send-button")->isVisibleTo(view.get()));
}

// Two turns overlap: the first has its answer but waits for its list reload when the second starts
// streaming. The late reload must not touch the text, stage or error of the second.
TEST_F(TurnTest, ASecondSendWhileTheFirstReloadsLeavesTheNewTurnAlone)
{
    auto view = openView();
    auto listGate = std::make_shared<FakeGate>();
    // The second answer stays open, so the second turn is still streaming
    // when the first turn's reload comes back.
    FakeResponse held = FakeResponse::eventStream({ frame("token", R"({"text":"two"})") });
    held.chunks.push_back({ frame("done", R"({"message_id":"m2","model":"x","latency_ms":1})"), 20000 });
    fake.on("POST", kMessages)
        .reply(FakeResponse::eventStream(
            { frame("token", R"({"text":"one"})"), frame("done", R"({"message_id":"m","model":"x","latency_ms":1})") }))
        .reply(held);
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", messageJson("u1", "user", "one")));
    // The first turn's list reload fails, late; later ones succeed.
    fake.on("GET", "/api/companion/chats")
        .reply(FakeResponse::json(500, R"({"detail":"late"})").after(listGate))
        .reply(200, chatListJson({ "c1" }));
    sendText(*view, QStringLiteral("one"));
    // Once the list has been asked for, the first turn is past its stream and held by the gate,
    // which is the state the second send must meet.
    ASSERT_TRUE(waitFor([&] { return fake.requests("GET", "/api/companion/chats").size() == 1; }));
    sendText(*view, QStringLiteral("two"));
    ASSERT_TRUE(waitFor([&] { return view->streamingText() == QStringLiteral("two"); }));
    // The second turn's done is still held back, so the one end counted here belongs to the first
    // turn.
    QSignalSpy finished(view.get(), &CompanionView::turnFinished);
    listGate->open();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; })) << "the first turn returns once its reload is in";
    FakeService::waitUntil([] { return false; }, 50);
    EXPECT_EQ(view->streamingText(), QStringLiteral("two")) << "the old turn's reload resets nothing";
    EXPECT_EQ(view->stage(), Stage::composing);
    EXPECT_FALSE(view->errorMessage().has_value()) << "the cancelled turn sets no error";
}

// The turn belongs to the thread it was sent from. Reading c2 meanwhile shows c2's messages, and
// the end of the turn brings the view back to c1.
TEST_F(TurnTest, OpeningAnotherThreadMidTurnEndsOnTheTurnsThread)
{
    auto view = openView();
    fake.on("GET", "/api/companion/chats/c2").reply(200, detailJson("c2", messageJson("x", "user", "other")));
    FakeResponse stream = FakeResponse::eventStream({ frame("token", R"({"text":"a"})") });
    // The delay of 400 ms leaves room to open c2 while the turn is still streaming.
    stream.chunks.push_back({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})"), 400 });
    fake.on("POST", kMessages).reply(stream);
    scriptReload(messageJson("u1", "user", "q"));
    QSignalSpy finished(view.get(), &CompanionView::turnFinished);
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::composing; }));
    awaitTask(view->openChat(QStringLiteral("c2")));
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c2"));
    ASSERT_EQ(view->messages().size(), 1u);
    EXPECT_EQ(view->messages()[0].id, "x");
    EXPECT_EQ(view->streamingText(), QStringLiteral("a")) << "opening a thread leaves the turn alone";
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c1"));
    EXPECT_EQ(view->messages().at(0).id, "u1");
}

// Covers three sends without an open thread: blank text, a thread that cannot be created, and a
// thread that is created and then receives the message.
TEST_F(TurnTest, SendRefusesBlankInputAndCreatesAThreadWhenNoneIsOpen)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({}));
    auto view = makeView(std::nullopt, true);
    show(*view, 1);
    view->setInput(QStringLiteral(" \n\t "));
    view->flushUpdates();
    EXPECT_FALSE(find<QPushButton>(*view, "vell-send-button")->isEnabled());
    awaitTask(view->send());
    EXPECT_EQ(view->input(), QStringLiteral(" \n\t ")) << "blank input stays as typed";
    // The one request is the list load from showing the view, so the blank send reached the
    // network with nothing.
    EXPECT_EQ(fake.requests().size(), 1);

    // Creating the thread fails: the text goes back into the composer.
    fake.on("POST", "/api/companion/chats").reply(500, R"({"detail":"no"})");
    // The text comes back trimmed, and neither a message nor a thread is left over from the failed
    // attempt.
    sendText(*view, QStringLiteral(" plan my week "));
    EXPECT_EQ(view->input(), QStringLiteral("plan my week"));
    EXPECT_TRUE(view->messages().empty());
    EXPECT_TRUE(view->chats().empty());
    EXPECT_EQ(view->stage(), Stage::idle);
    EXPECT_TRUE(view->errorMessage().has_value());

    fake.on("POST", "/api/companion/chats").reply(201, chatJson("c9"));
    fake.on("POST", "/api/companion/chats/c9/messages")
        .reply(FakeResponse::eventStream({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})") }));
    fake.on("GET", "/api/companion/chats/c9").reply(200, detailJson("c9", messageJson("u", "user", "plan my week")));
    sendText(*view, view->input());
    // The new thread comes from the creation reply: the list route is still scripted to return no
    // threads.
    ASSERT_EQ(view->chats().size(), 1u);
    EXPECT_EQ(view->chats()[0].id, "c9");
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c9"));
    EXPECT_FALSE(view->errorMessage().has_value()) << "a send clears the error";
    ASSERT_TRUE(waitForTurn(*view));
}

// The service refuses the message itself, so no stream starts. The thread route is scripted empty,
// which makes the one remaining message the local one added by the send.
TEST_F(TurnTest, AFailedSendShowsItsErrorAndKeepsTheUsersMessage)
{
    auto view = openView();
    fake.on("POST", kMessages).reply(503, R"({"detail":"busy"})");
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::idle; }));
    EXPECT_TRUE(view->errorMessage().has_value());
    ASSERT_EQ(view->messages().size(), 1u);
}

TEST_F(TurnTest, AFinishedAnswerIsReadAloudOnceWhenTheSwitchIsOn)
{
    auto view = openView();
    view->flushUpdates();
    QTest::mouseClick(find<QToolButton>(*view, "vell-speak-toggle-button"), Qt::LeftButton);
    EXPECT_TRUE(view->speakAnswers());
    EXPECT_TRUE(defaults->boolValue(CompanionView::kSpeakAnswersKey)) << "the switch is kept in the defaults";
    // The first answer has text in two tokens; the second consists of done alone and gives the
    // speech nothing to read.
    fake.on("POST", kMessages)
        .reply(FakeResponse::eventStream({ frame("token", R"({"text":"One. "})"), frame("token", R"({"text":"Two"})"),
            frame("done", R"({"message_id":"m","model":"x","latency_ms":1})") }))
        .reply(FakeResponse::eventStream({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})") }));
    scriptReload(messageJson("u1", "user", "q"));
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitForTurn(*view));
    ASSERT_TRUE(waitFor([&] { return tts->spoken.size() == 2; }));
    // The answer is spoken in two pieces, and the blank after "One." is not passed on.
    EXPECT_EQ(tts->spoken, (QStringList { QStringLiteral("One."), QStringLiteral("Two") }));

    // An empty answer says nothing.
    sendText(*view, QStringLiteral("again"));
    // The count of 3 is the opening load plus one reload for each turn. The stage alone would not
    // do, as it turns idle before the reload is asked for.
    ASSERT_TRUE(waitFor(
        [&] { return view->stage() == Stage::idle && fake.requests("GET", "/api/companion/chats/c1").size() == 3; }));
    FakeService::waitUntil([] { return false; }, 100);
    EXPECT_EQ(tts->spoken.size(), 2);

    // Speech may have been stopped before this point, so the test looks for an increase and not
    // for a fixed number.
    const int stops = tts->stops;
    QTest::mouseClick(find<QToolButton>(*view, "vell-speak-toggle-button"), Qt::LeftButton);
    EXPECT_FALSE(view->speakAnswers());
    EXPECT_GT(tts->stops, stops) << "turning it off silences the speech at once";
    // A second view takes the switch from the defaults, which shows that turning it off was stored
    // too.
    auto later = makeView(QStringLiteral("c1"), false);
    EXPECT_FALSE(later->speakAnswers());
}

namespace {

// CPU time of this thread, in milliseconds: what one turn of the event loop
// costs, also on a machine that others load.
double threadCpuMs()
{
    timespec spec {};
    // This clock advances only while the calling thread runs, so time spent waiting for data does
    // not count.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    // Seconds and nanoseconds are both brought to milliseconds: 1 s and 500,000,000 ns give 1000 +
    // 500 = 1500.
    return double(spec.tv_sec) * 1e3 + double(spec.tv_nsec) / 1e6;
}

} // namespace

// Measures the costliest pass of the event loop while a long answer grows, then checks that typing
// and Stop still work in the middle of the stream.
TEST_F(TurnTest, StopAndTheComposerAnswerAtOnceWhileAMegabyteStreams)
{
    auto view = openView();
    // 1 MB of answer in 50,000 tokens, sent in 16 KiB pieces as a service
    // would, a few milliseconds apart; the end is held back.
    std::vector<QByteArray> pieces;
    QByteArray piece;
    for (int i = 0; i < 50000; ++i) {
        // The \n is a JSON escape inside the raw string, so a token decodes to 20 characters, and
        // 50,000 of them make 1,000,000.
        piece += frame("token", R"({"text":"word word word word\n"})");
        if (piece.size() >= 16384) {
            // exchange hands over the full piece and leaves an empty one to fill. The cut comes
            // after a whole frame, so a piece can run slightly past 16,384 bytes.
            pieces.push_back(std::exchange(piece, {}));
        }
    }
    // What is left after the last full piece, without which the final tokens would be missing.
    pieces.push_back(piece);
    FakeResponse stream = FakeResponse::eventStream(pieces, 2);
    stream.chunks.push_back({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})"), 20000 });
    fake.on("POST", kMessages).reply(stream);
    view->show();
    sendText(*view, QStringLiteral("write"));

    double longestTurn = 0;
    double last = threadCpuMs();
    QTimer tick;
    // A zero interval makes the timer fire on every pass of the event loop, so the CPU time
    // between two ticks is the cost of one pass: readings of 40 and 47 ms mean 7 ms.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longestTurn = std::max(longestTurn, now - last);
        last = now;
    });
    tick.start();
    // 600,000 characters are 30,000 of the 50,000 tokens, enough for a cost that grows with the
    // length of the text to show.
    ASSERT_TRUE(waitFor([&] { return view->streamingText().size() >= 600000; }, 60000));
    tick.stop();
    // The sanitizers make every step several times slower: their bound is
    // wider.
#ifdef __SANITIZE_ADDRESS__
    constexpr double kLongestTurnMs = 1000.0;
#else
    constexpr double kLongestTurnMs = 100.0;
#endif
    EXPECT_LT(longestTurn, kLongestTurnMs) << "no turn of the event loop takes long while the answer grows";

    auto* editor = find<QPlainTextEdit>(*view, "vell-message-editor");
    QTest::keyClicks(editor, QStringLiteral("next"));
    EXPECT_EQ(view->input(), QStringLiteral("next")) << "the composer stays editable";
    view->flushUpdates();
    QTest::mouseClick(find<QPushButton>(*view, "vell-stop-button"), Qt::LeftButton);
    EXPECT_EQ(view->stage(), Stage::idle);
    EXPECT_TRUE(view->streamingText().isEmpty());
    view->flushUpdates();
    // Send is enabled because "next" is still in the composer; with blank input it would be
    // disabled.
    EXPECT_TRUE(find<QPushButton>(*view, "vell-send-button")->isEnabled());
    EXPECT_EQ(view->input(), QStringLiteral("next"));
}

// The view goes away while its turn waits for a token that is 20 seconds off. The turn must let go
// of the connection and not touch the destroyed view.
TEST_F(TurnTest, DestroyingThePanelMidTurnEndsTheTurnQuietly)
{
    auto view = openView();
    FakeResponse slow = FakeResponse::eventStream({ frame("token", R"({"text":"a"})") });
    slow.chunks.push_back({ frame("token", R"({"text":"b"})"), 20000 });
    fake.on("POST", kMessages).reply(slow);
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::composing; }));
    const int disconnects = fake.disconnectCount();
    view.reset();
    ASSERT_TRUE(waitFor([&] { return fake.disconnectCount() > disconnects; }));
}

// Here Stop comes before there is a thread to post to. The creation request still completes and
// its thread is kept, but the message must not follow.
TEST_F(TurnTest, StopWhileTheFirstThreadIsBeingCreatedSendsNothing)
{
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({}));
    auto view = makeView(std::nullopt, true);
    show(*view, 1);
    auto gate = std::make_shared<FakeGate>();
    fake.on("POST", "/api/companion/chats").reply(FakeResponse::json(201, chatJson("c9")).after(gate));
    view->setInput(QStringLiteral("plan my week"));
    // The task is kept instead of awaited, as sendText would do: it cannot finish until the gate
    // opens, and Stop has to come before that.
    auto sending = view->send();
    // The two requests are the list load and the creation of the thread, the latter now held by
    // the gate.
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_TRUE(view->hasRunningTurn());
    view->stop();
    gate->open();
    awaitTask(std::move(sending));
    FakeService::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(fake.requests("POST", "/api/companion/chats/c9/messages").isEmpty()) << "Stop holds";
    EXPECT_FALSE(view->hasRunningTurn());
    EXPECT_EQ(view->stage(), Stage::idle);
    EXPECT_TRUE(view->messages().empty());
    EXPECT_EQ(view->input(), QStringLiteral("plan my week")) << "the unsent text goes back";
    ASSERT_EQ(view->chats().size(), 1u);
    EXPECT_EQ(view->activeChatId(), QStringLiteral("c9"));
}

// Hiding the view ends the turn like Stop does, and showing it again loads the thread afresh. The
// second half checks that a list arriving after the view was hidden is ignored.
TEST_F(TurnTest, LeavingTheScreenEndsTheTurnAndComingBackLoadsAgain)
{
    auto view = openView();
    const QByteArray token = frame("token", R"({"text":"a"})");
    FakeResponse slow = FakeResponse::eventStream({ token });
    slow.chunks.push_back({ token, 20000 });
    fake.on("POST", kMessages).reply(slow);
    sendText(*view, QStringLiteral("q"));
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::composing; }));
    const int disconnects = fake.disconnectCount();
    // The turn must be over when hide() returns; only the closing of the connection is waited for.
    view->hide();
    EXPECT_FALSE(view->hasRunningTurn());
    EXPECT_EQ(view->stage(), Stage::idle);
    ASSERT_TRUE(waitFor([&] { return fake.disconnectCount() > disconnects; })) << "the reply is aborted";
    FakeService::waitUntil([] { return false; }, 100);
    EXPECT_EQ(fake.requests("GET", "/api/companion/chats/c1").size(), 1) << "nothing reloads off screen";

    // Shown again, the appearance task runs again.
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", messageJson("u", "user", "q")));
    view->show();
    ASSERT_TRUE(waitFor([&] { return fake.requests("GET", "/api/companion/chats/c1").size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return view->messages().size() == 1 && view->messages()[0].id == "u"; }));

    // Hidden before its list arrives, an appearance applies nothing.
    auto listed = makeView(std::nullopt, true);
    auto gate = std::make_shared<FakeGate>();
    fake.on("GET", "/api/companion/chats").reply(FakeResponse::json(200, chatListJson({ "c1" })).after(gate));
    // The count is compared with its value before show(), so the wait is for this view's own
    // request.
    const int before = fake.requests("GET", "/api/companion/chats").size();
    listed->show();
    ASSERT_TRUE(waitFor([&] { return fake.requests("GET", "/api/companion/chats").size() == before + 1; }));
    listed->hide();
    gate->open();
    FakeService::waitUntil([] { return false; }, 150);
    EXPECT_TRUE(listed->chats().empty());
    EXPECT_FALSE(listed->activeChatId());
}

} // namespace

// Sent from the keyboard, the turn keeps the keyboard in the composer: on
// Stop while the answer comes (Send has gone), then in the message field
// once it has come (Send is back but has nothing to send), never off to
// whatever follows the panel.
TEST_F(TurnTest, TheKeyboardStaysInTheComposerThroughATurnSentFromIt)
{
    auto view = openView();
    QApplication::setActiveWindow(view.get());
    // A widget reports focus only while its window is active, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto gate = std::make_shared<FakeGate>();
    FakeResponse answer = FakeResponse::eventStream({ frame("token", R"({"text":"a"})") });
    answer.chunks.push_back({ frame("done", R"({"message_id":"m","model":"x","latency_ms":1})"), 0 });
    // The gate holds the reply back until Stop's focus has been checked, so the turn cannot end
    // too early.
    answer.after(gate);
    fake.on("POST", kMessages).reply(answer);
    scriptReload(messageJson("u1", "user", "q") + "," + messageJson("a1", "assistant", "a"));
    auto* editor = find<QPlainTextEdit>(*view, "vell-message-editor");
    auto* send = find<QPushButton>(*view, "vell-send-button");
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("q"));
    // Tab skips disabled buttons, so Send must have been updated for the typed text before the key
    // is pressed.
    view->flushUpdates();
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_TRUE(send->hasFocus());

    QTest::keyClick(send, Qt::Key_Space);
    // The wait is for a stage other than idle and not for composing, since no token can arrive
    // while the gate is closed.
    ASSERT_TRUE(waitFor([&] { return view->stage() != Stage::idle; }));
    view->flushUpdates();
    EXPECT_TRUE(find<QPushButton>(*view, "vell-stop-button")->hasFocus()) << focusName();
    gate->open();
    ASSERT_TRUE(waitFor([&] { return view->stage() == Stage::idle; }));
    view->flushUpdates();
    EXPECT_TRUE(editor->hasFocus()) << focusName();
}
