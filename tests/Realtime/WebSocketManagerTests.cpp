/*
 * Runs a realtime transcription socket manager against a scripted provider and a fake token
 * service, and checks what goes over the wire, which events come out and what is kept in memory. A
 * typical test connects, sends PCM chunks, has the provider answer, drop or stay silent, and then
 * reads the collected events and the provider's record of frames. Reconnection delays and finalize
 * limits run on a virtual clock, so a test has to move time itself, while socket traffic needs the
 * event loop to be spun. For that reason checks on frames and events mostly follow a spin on the
 * state they depend on.
 */
#include "Client/APIClient.h"
#include "Foundation/APIError.h"
#include "Realtime/RealtimeTestSupport.h"
#include "Realtime/WebSocketManager.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;

namespace {

using Kind = WebSocketEvent::Kind;

class WebSocketManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        crash = test::RecordingCrashBackend::install();
        // The handler reads refuseMints on every request, so a test can turn refusal on in the
        // middle of a session. The counter goes up before that choice, which makes refused mints
        // count as attempts too.
        mintRoute().handle([this](const test::RecordedRequest&) {
            ++mints;
            if (refuseMints)
                return test::FakeResponse::json(503, R"({"detail":"down"})");
            return test::FakeResponse::json(200, test::mintedSessionJson(provider, "tok-secret-1"));
        });
        // Collecting starts before a test can connect, so the list begins with the first event.
        // Checks by index, such as items[2], rely on that.
        events = test::collect(manager.events());
    }

    test::FakeRoute& mintRoute() { return service.on("POST", "/api/transcription/session"); }

    std::vector<Kind> kinds() const
    {
        std::vector<Kind> out;
        for (const auto& event : events->items)
            out.push_back(event.kind);
        return out;
    }
    int count(Kind kind) const
    {
        // kinds() returns a new vector on each call, so both iterators must come from this one
        // copy.
        const auto all = kinds();
        return int(std::count(all.begin(), all.end(), kind));
    }

    // Awaiting the connect does not mean the provider has registered the socket yet, which is why
    // tests then spin on connections().size().
    void connect() { test::awaitTask(manager.connect()); }
    // A failure of the awaited task comes out here as an exception; the tests for audio without a
    // socket depend on it.
    void send(QByteArray chunk) { test::awaitTask(manager.sendAudio(std::move(chunk))); }
    bool spin(const std::function<bool()>& predicate) { return FakeRealtimeProvider::spinUntil(predicate); }
    // Moves virtual time on until the reconnection has ended.
    void settleReconnection()
    {
        // At most 800 steps of 250 ms, or 200 s of virtual time. The limit turns a reconnection
        // that gets stuck into a failed check in the caller rather than an endless loop.
        for (int i = 0; i < 800 && (manager.isReconnectionRunning() || manager.isReconnecting()); ++i) {
            clock.advance(250ms);
            // Moving the clock only makes timers due. The mint request and the socket handshake
            // still need real event loop turns, so each step spins briefly and leaves early once
            // the reconnection has stopped running.
            FakeRealtimeProvider::spinUntil([&] { return !manager.isReconnectionRunning(); }, 20);
        }
    }

    // Declaration order matters from here on: the provider and the manager refer to the clock, and
    // the manager also to the client. Members are destroyed in reverse, so the manager goes before
    // what it points to.
    VirtualClock clock;
    std::shared_ptr<test::RecordingCrashBackend> crash;
    test::FakeService service;
    FakeRealtimeProvider provider { clock };
    APIClient client { service.baseUrl(), QStringLiteral("access") };
    // The callback returns 0 for any argument, so nothing derived from it can vary between runs.
    WebSocketManager manager { &client, QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::recording, {},
        RealtimeEnvironment { &clock, {}, [](std::uint64_t) { return std::uint64_t(0); } } };
    std::shared_ptr<test::Collector<WebSocketEvent>> events;
    int mints = 0;
    bool refuseMints = false;
};

} // namespace

TEST_F(WebSocketManagerTest, AFullSessionStreamsCommitsFinalizesAndLeaksNothing)
{
    // Capturing starts before the connect, so the lines written during the mint and the handshake
    // are searched for secrets as well.
    test::LogCapture logs;
    // This has to equal the token the mint route hands out in SetUp.
    provider.setExpectedToken("tok-secret-1");
    provider.setFinalizeTranscript(QStringLiteral("last private words"));
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    EXPECT_EQ(provider.connection(0).authorization, "Bearer tok-secret-1");
    // Without scheme and authority the URL is reduced to path and query, which is the form a
    // request line carries.
    EXPECT_EQ(provider.connection(0).target, provider.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));

    // The second argument is the first sample's position, so the chunks start at 0, 1600 and 3200
    // and join into one sweep of 4800. A lost, doubled or swapped chunk breaks the comparison
    // below.
    for (int i = 0; i < 3; ++i)
        send(test::pcmSweep(1600, i * 1600));
    ASSERT_TRUE(spin([&] { return provider.audioFrameCount() == 3; }));
    EXPECT_EQ(provider.allAudio(), test::pcmSweep(4800, 0));

    // An interim result raises a transcript event but adds no segment.
    provider.sendResult(QStringLiteral("secret interim"), false, false, 0, 0.5);
    provider.sendResult(QStringLiteral("secret  words"), true, false, 0, 1.0);
    provider.sendResult(QStringLiteral("secret words "), true, false, 1.0, 0.5); // a repeat up to spacing
    // JSON in a binary frame is read like a text frame. Start 1.5 s and duration 0.25 s become
    // 1500 ms and 1750 ms in the segment checks below.
    provider.sendBinary(FakeRealtimeProvider::resultJson(QStringLiteral("more secret"), true, false, 1.5, 0.25));
    provider.sendText("garbage that is not json");
    ASSERT_TRUE(spin([&] { return manager.collectedSegments().size() == 2; }));

    // The virtual clock is handed over along with the task because finalize waits on it. True
    // means that the end of the stream was confirmed.
    EXPECT_TRUE(test::drive(manager.finalize(5s), clock));
    const auto texts = provider.connection(0).textFrames();
    // Only the first and the last text frame are fixed; others may lie between them.
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], R"({"type":"Finalize"})");
    EXPECT_EQ(texts.back(), R"({"type":"CloseStream"})");

    const auto segments = manager.collectedSegments();
    ASSERT_EQ(segments.size(), 3U);
    EXPECT_EQ(segments[0].text, "secret  words");
    EXPECT_EQ(segments[0].speaker, std::optional<std::string>("speaker_1"));
    EXPECT_EQ(segments[1].text, "more secret");
    EXPECT_EQ(segments[1].startMs, 1500);
    EXPECT_EQ(segments[1].endMs, 1750);
    EXPECT_EQ(segments[2].text, "last private words");

    // Five results reach the manager, counting the one that answers Finalize, yet only four
    // transcript events are expected, and the unreadable text adds none.
    std::vector<Kind> expected { Kind::connected, Kind::transcript, Kind::transcript, Kind::transcript,
        Kind::transcript, Kind::disconnected };
    EXPECT_EQ(kinds(), expected);
    // An end the owner asked for carries no error, unlike a superseded connection or a failed
    // reconnection.
    EXPECT_FALSE(events->items.back().error.has_value());
    EXPECT_FALSE(manager.hasSocket());

    // No token, minted URL or transcript in the logs or the breadcrumbs.
    QString reported = logs.text();
    // Breadcrumb messages, data keys and data values are all added to the log text, so one search
    // covers every place a secret could end up.
    for (const auto& crumb : crash->breadcrumbs()) {
        reported += crumb.message;
        const QVariantMap data = crumb.data.value_or(QVariantMap());
        for (auto it = data.begin(); it != data.end(); ++it)
            reported += it.key() + it.value().toString();
    }
    for (const QString& secret : { u"tok-secret-1"_qs, u"sample_rate=16000"_qs, u"secret"_qs, u"private"_qs })
        EXPECT_FALSE(reported.contains(secret)) << secret.toStdString();
    // Shows that the capture did record something; on an empty log the searches above would pass
    // without proving anything.
    EXPECT_TRUE(logs.contains(u"Sent Deepgram Finalize"));
}

TEST_F(WebSocketManagerTest, SessionChecksRunInOrder)
{
    // A config that passes every check. Each case below changes a copy of it, so its error can
    // only come from that change.
    RealtimeTranscriptionSessionConfig good;
    good.provider = "deepgram";
    good.token = "tok ";
    good.websocketURL = "wss://api.example.com/v1/listen?model=nova-3";
    good.authScheme = "bearer";
    EXPECT_EQ(WebSocketManager::makeWebSocketRequest(good).authorization, "Bearer tok "); // the space is kept

    struct Case {
        std::function<void(RealtimeTranscriptionSessionConfig&)> change;
        WebSocketConnectionError::Kind kind;
        const char* text;
    };
    // The provider name and the auth scheme are compared with case, so "Deepgram" and "Bearer" are
    // refused. A token of blanks alone counts as missing although a trailing blank is accepted
    // above, and control characters, including a line break that would start a new header, are
    // refused as well.
    const Case cases[] = {
        { [](auto& c) { c.provider = "Deepgram"; }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Unsupported transcription provider: Deepgram" },
        { [](auto& c) {
             // Two faults at once: the URL error wins, which shows that the URL is checked before
             // the token.
             c.websocketURL.reset();
             c.token = "";
         },
            WebSocketConnectionError::Kind::invalidURL, "Failed to construct a valid transcription WebSocket URL." },
        { [](auto& c) { c.websocketURL = "not a url"; }, WebSocketConnectionError::Kind::invalidURL,
            "Failed to construct a valid transcription WebSocket URL." },
        { [](auto& c) { c.token = "   "; }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Deepgram realtime session is missing server-minted token" },
        { [](auto& c) { c.token = "tok\r\nX-Injected: 1"; }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Deepgram realtime session is missing server-minted token" },
        { [](auto& c) { c.token = std::string("tok\x01", 4); }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Deepgram realtime session is missing server-minted token" },
        { [](auto& c) { c.authScheme.reset(); }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Unsupported auth scheme for deepgram: nil" },
        { [](auto& c) { c.authScheme = "Bearer"; }, WebSocketConnectionError::Kind::tokenFetchFailed,
            "Failed to get transcription token: Unsupported auth scheme for deepgram: Bearer" },
    };
    for (const auto& c : cases) {
        auto config = good;
        c.change(config);
        try {
            WebSocketManager::makeWebSocketRequest(config);
            // Reached only if nothing was thrown. An exception of another type passes the catch
            // below and fails the test by itself.
            ADD_FAILURE() << c.text;
        } catch (const WebSocketConnectionError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(WebSocketManagerTest, AudioWithoutASocketFailsAndAReconnectBudgetIsShared)
{
    // Before any connect there is no outage to bridge, so audio is refused instead of being kept
    // for replay. The same holds after a deliberate disconnect below.
    EXPECT_THROW(send(QByteArray(640, 'x')), APIError);
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    manager.disconnect();
    EXPECT_THROW(send(QByteArray(640, 'x')), APIError);
    ASSERT_TRUE(spin([&] { return count(Kind::disconnected) == 1; }));

    // A service that refuses every mint: ten attempts, then the give-up.
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 2; }));
    send(QByteArray(640, 'w'));
    // The two connects have already minted, so only the difference from here counts reconnection
    // attempts.
    const int mintsBefore = mints;
    // Each attempt now fails at the mint and never reaches the provider, which is why the number
    // of connections stays at two.
    refuseMints = true;
    test::LogCapture logs;
    provider.drop();
    ASSERT_TRUE(spin([&] { return manager.isReconnecting(); }));
    send(QByteArray(640, 'y')); // kept for replay, no failure
    EXPECT_EQ(manager.bufferedChunkCount(), 1U);
    settleReconnection();
    EXPECT_EQ(mints - mintsBefore, 10);
    EXPECT_EQ(count(Kind::reconnecting), 10);
    // The give-up reaches the reader on its own queued wake.
    ASSERT_TRUE(spin([&] { return count(Kind::reconnectionFailed) == 1; }));
    EXPECT_EQ(events->items.back().kind, Kind::reconnectionFailed);
    ASSERT_TRUE(events->items.back().error.has_value());
    EXPECT_EQ(events->items.back().error->localizedDescription(), u"Failed to reconnect after 10 attempts.");
    EXPECT_EQ(provider.connections().size(), 2U);
    const auto captured = crash->errors();
    // Other errors may have been captured on the way, so the give-up is looked up by its type name
    // and not by position.
    const auto exhausted = std::find_if(captured.begin(), captured.end(),
        [](const auto& e) { return e.error.typeName == u"WebSocketConnectionError"; });
    ASSERT_NE(exhausted, captured.end());
    EXPECT_EQ(exhausted->scope.extras.value(u"attempts"_qs).toInt(), 10);
    // The drop, each failed attempt and the give-up are logged as errors.
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"receiveMessages error for connection"));
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"Reconnect attempt 10 failed"));
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"Reconnection failed after 10 attempts"));
    // Spent: a later outage gives no new attempt; audio still piles up for replay.
    send(QByteArray(640, 'z'));
    EXPECT_EQ(manager.bufferedChunkCount(), 2U);
}

TEST_F(WebSocketManagerTest, ReplayedAudioJoinsWithoutGapOrDuplicateAcrossDrops)
{
    // Scripts go to connections in the order they were pushed. The first three drop after 4, 6 and
    // 3 audio frames, 13 in all and well under the 30 chunks sent, and the fourth connection has
    // no script and stays open.
    provider.pushScript({ .dropAfterAudioFrames = 4 });
    provider.pushScript({ .dropAfterAudioFrames = 6 });
    provider.pushScript({ .dropAfterAudioFrames = 3 });
    connect();
    const int chunkFrames = 1600; // 100 ms
    QByteArray sent;
    for (int i = 0; i < 30; ++i) {
        const QByteArray chunk = test::pcmSweep(chunkFrames, i * chunkFrames);
        sent += chunk;
        send(chunk);
        // Wait until the frame is heard on a connection that stays open, or
        // the drop is noticed.
        spin([&] {
            // Bytes heard plus bytes waiting must equal bytes sent. With 5 chunks of 3200 bytes
            // sent, 4 heard and 1 buffered, that is 12800 + 3200 = 16000.
            return manager.isReconnecting()
                || (provider.connections().back().open
                    && provider.allAudio().size() + qsizetype(manager.bufferedChunkCount()) * chunk.size()
                        == sent.size());
        });
        // Reconnection is completed only after odd chunks. After a drop noticed on an even one,
        // the next chunk is sent into the outage, so the replay has to join more than one buffered
        // chunk to live audio.
        if (manager.isReconnecting() && i % 2 == 1)
            settleReconnection();
    }
    // An outage noticed at the end of the loop may still be open.
    settleReconnection();
    // Waiting for at least the sent size lets a duplicate get through to the exact comparison
    // below, where it shows up as a difference.
    ASSERT_TRUE(spin([&] { return provider.allAudio().size() >= sent.size(); }))
        << provider.allAudio().size() << " of " << sent.size() << " connections " << provider.connections().size()
        << " buffered " << manager.bufferedChunkCount() << " reconnecting " << manager.isReconnecting() << " running "
        << manager.isReconnectionRunning() << " socket " << manager.hasSocket() << " first gap at chunk " <<
        [&] {
            // The failure text is built only when the wait failed, so the heard audio is the
            // shorter one and the index stays inside both arrays.
            qsizetype i = 0;
            const QByteArray got = provider.allAudio();
            while (i < got.size() && got[i] == sent[i])
                ++i;
            return i / 3200;
        }()
        << " per connection " << provider.connection(0).audioFrameCount() << ","
        << provider.connection(1).audioFrameCount() << "," << provider.connection(2).audioFrameCount() << ","
        << provider.connection(3).audioFrameCount();
    EXPECT_EQ(provider.connections().size(), 4U);
    EXPECT_EQ(provider.allAudio(), sent);
    EXPECT_EQ(count(Kind::reconnected), 3);
    // A successful reconnection does not set the counter back: three drops with one attempt each
    // leave it at 3, so one session's outages draw on the same budget.
    EXPECT_EQ(manager.reconnectAttempt(), 3);
}

TEST_F(WebSocketManagerTest, The301stChunkPushesOutTheFirstAndEndOfStreamFollowsTheReplay)
{
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    send(test::pcmSweep(1600, 0));
    ASSERT_TRUE(spin([&] { return provider.audioFrameCount() == 1; }));
    provider.drop();
    ASSERT_TRUE(spin([&] { return manager.isReconnecting(); }));
    QByteArray expected;
    // Chunk 0 was heard before the drop. Chunks 1 to 301 meet a buffer of 300, so chunk 1 is
    // pushed out and the replay must be exactly 2 to 301.
    for (int i = 1; i <= 301; ++i) {
        const QByteArray chunk = test::pcmSweep(320, i * 320);
        if (i > 1)
            expected += chunk;
        send(chunk);
    }
    EXPECT_EQ(manager.bufferedChunkCount(), 300U);
    // With no socket the request is only remembered, so endOfStreamSent() stays false until the
    // reconnection has sent the replay and then Finalize.
    test::awaitTask(manager.requestEndOfStream());
    EXPECT_FALSE(manager.endOfStreamSent());
    settleReconnection();
    ASSERT_TRUE(
        spin([&] { return provider.connections().size() == 2 && !provider.connection(1).textFrames().isEmpty(); }));
    EXPECT_EQ(provider.connection(1).audio(), expected);
    EXPECT_EQ(provider.connection(1).textFrames().front(), R"({"type":"Finalize"})");
    // The event reaches the reader on its own queued wake, which a loaded
    // machine may run after the frames have arrived.
    ASSERT_TRUE(spin([&] { return count(Kind::reconnected) >= 1; }));
    EXPECT_EQ(count(Kind::reconnected), 1);
    EXPECT_TRUE(manager.endOfStreamSent());
    // After the end of the stream, a closed socket is not reconnected.
    provider.close(1011);
    ASSERT_TRUE(spin([&] { return !manager.hasSocket(); }));
    EXPECT_FALSE(manager.isReconnecting());
    // The last event, too, comes on its own wake.
    EXPECT_TRUE(spin([&] { return !events->items.empty() && events->items.back().kind == Kind::disconnected; }));
    EXPECT_EQ(count(Kind::reconnected), 1);
}

TEST_F(WebSocketManagerTest, DisconnectDuringTheDelayEndsTheReconnectionQuietly)
{
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    // An error message from the provider starts a reconnection just as a lost socket does.
    provider.sendError(QStringLiteral("provider trouble"));
    ASSERT_TRUE(spin([&] { return manager.isReconnecting(); }));
    // Puts one chunk in the buffer, so the count of 0 further down shows that the disconnect
    // cleared it.
    send(QByteArray(640, 'a'));
    manager.disconnect();
    clock.advance(60s);
    // The predicate never holds, so the loop runs for its whole limit and gives a leftover attempt
    // the chance to show itself before the counts are read.
    FakeRealtimeProvider::spinUntil([] { return false; }, 100);
    EXPECT_EQ(count(Kind::reconnecting), 1);
    EXPECT_EQ(count(Kind::reconnected), 0);
    EXPECT_EQ(count(Kind::reconnectionFailed), 0);
    EXPECT_EQ(manager.bufferedChunkCount(), 0U);
    EXPECT_EQ(provider.connections().size(), 1U);
}

TEST_F(WebSocketManagerTest, AConnectReplacesALiveConnectionAndStopsWithoutProviderAnswer)
{
    // One script for each of the two connections; neither answers Finalize.
    provider.pushScript({ .answerFinalize = false });
    provider.pushScript({ .answerFinalize = false });
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    send(QByteArray(3200, 'a'));
    provider.sendResult(QStringLiteral("one"), true);
    ASSERT_TRUE(spin([&] { return manager.collectedSegments().size() == 1; }));
    const auto first = manager.connectionId();
    connect();
    EXPECT_EQ(manager.connectionId(), first + 1);
    EXPECT_TRUE(manager.collectedSegments().empty());
    ASSERT_GE(events->items.size(), 3U);
    // The first two events are the connected and the transcript of the old connection; the third
    // is its end, marked as superseded.
    EXPECT_EQ(events->items[2].kind, Kind::disconnected);
    EXPECT_EQ(events->items[2].error->kind(), WebSocketConnectionError::Kind::superseded);

    // Audio went out and nothing answers: the wait ends at 2.5 s, unconfirmed.
    send(QByteArray(3200, 'b'));
    ASSERT_TRUE(
        spin([&] { return provider.connections().size() == 2 && provider.connection(1).audioFrameCount() == 1; }));
    const auto start = clock.now();
    // The 5 s passed in is longer than the manager's own wait, so 2.5 s decides. The upper bound
    // of 2.7 s leaves room for the steps in which the clock is moved.
    EXPECT_FALSE(test::drive(manager.finalize(5s), clock));
    EXPECT_GE(clock.now() - start, 2500ms);
    EXPECT_LT(clock.now() - start, 2700ms);
}

TEST_F(WebSocketManagerTest, ACancelledFinalizeStopsWaitingAtOnceAndCloses)
{
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    CancellationSource cancel;
    // Cancelled before finalize begins, so the wait is skipped from the start; CloseStream must
    // still go out.
    cancel.cancel();
    const auto start = clock.now();
    // Nothing was sent, so the end counts as confirmed; the wait is skipped.
    EXPECT_TRUE(test::drive(manager.finalize(5s, cancel.token()), clock));
    EXPECT_LT(clock.now() - start, 200ms);
    EXPECT_FALSE(manager.hasSocket());
    ASSERT_TRUE(spin([&] { return !provider.connection(0).textFrames().isEmpty(); }));
    EXPECT_EQ(provider.connection(0).textFrames().back(), R"({"type":"CloseStream"})");
}

// The provider answers CloseStream with Metadata and then closes: the
// stream waits for that close instead of going away at once.
TEST_F(WebSocketManagerTest, AfterCloseStreamTheProvidersMetadataAndCloseAreAwaited)
{
    // Only the answer to Finalize is turned off; the provider still reacts to CloseStream.
    FakeRealtimeProvider::Script quiet;
    quiet.answerFinalize = false;
    provider.pushScript(quiet);
    connect();
    ASSERT_TRUE(spin([&] { return provider.connections().size() == 1; }));
    send(test::pcmSweep(1600, 0));
    // Once audio has gone out, a silent provider leaves the end unconfirmed, whereas with nothing
    // sent it would count as confirmed.
    ASSERT_TRUE(spin([&] { return provider.audioFrameCount() == 1; }));

    test::LogCapture logs;
    const auto start = clock.now();
    // Unconfirmed before CloseStream (nothing answered the Finalize).
    EXPECT_FALSE(test::drive(manager.finalize(5s), clock));
    // Covers the 2.5 s spent on Finalize and leaves less than half a second for the provider's
    // close.
    EXPECT_LT(clock.now() - start, 3s);
    EXPECT_EQ(provider.connection(0).textFrames().back(), R"({"type":"CloseStream"})");
    // The provider closed first (normal closure), not the client going away,
    // and the Metadata it sent before was read, not cut off.
    ASSERT_TRUE(spin([&] { return !provider.connection(0).open; }));
    EXPECT_EQ(provider.connection(0).clientCloseCode, std::optional<int>(1000));
    // An expected close, said as such: no warning of an error.
    EXPECT_TRUE(logs.contains(u"closed by the provider"));
    EXPECT_FALSE(logs.contains(u"receiveMessages error for connection"));
    EXPECT_FALSE(manager.hasSocket());
    // One end for the owner, as for any disconnect.
    EXPECT_EQ(count(Kind::disconnected), 1);
    EXPECT_FALSE(events->items.back().error.has_value());
}

// Stands apart from the fixture because the manager has to be destroyed in the middle of the test,
// while the clock, the service and the client it uses are still alive.
TEST(WebSocketManagerRelease, ReadersOfItsEventsSeeThemEndWithTheManager)
{
    VirtualClock clock;
    test::FakeService service;
    APIClient client { service.baseUrl(), QStringLiteral("access") };
    auto manager = std::make_unique<WebSocketManager>(&client, QStringLiteral("en"), 1,
        RealtimeTranscriptionPurpose::recording, QStringList {}, RealtimeEnvironment { &clock, {}, {} });
    const auto events = test::collect(manager->events());
    manager.reset();
    // The collector outlives the manager, and its stream has to end rather than leave a reader
    // waiting for good.
    EXPECT_TRUE(FakeRealtimeProvider::spinUntil([&] { return events->ended; }));
}
