#include "Foundation/Async/Sleep.h"
#include "Realtime/DictationSession.h"
#include "Realtime/HandshakeError.h"
#include "Realtime/ProviderBackedRealtimeSession.h"
#include "Realtime/QtWebSocketTransport.h"
#include "Realtime/RealtimeTestSupport.h"
#include "Realtime/RealtimeTranscriptionSessionConfigVault.h"
#include "Realtime/RealtimeTranscriptionSessionConfigVaultError.h"
#include "Realtime/TokenVault.h"
#include "Realtime/WebSocketHandshakeCoordinator.h"
#include "Realtime/WebSocketTransportError.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;

namespace {

// Passes no token, so the session presents the helper's default, "tok".
RealtimeTranscriptionSessionConfig configFor(const FakeRealtimeProvider& provider)
{
    return test::sessionConfigFor(provider.url());
}

// Turns the event loop in real time and leaves a virtual clock where it is, so it suits waiting
// for socket traffic but not for a timeout. It returns false when the predicate never came true;
// callers that ignore the result rely on the expectation after it.
bool spin(const std::function<bool()>& predicate)
{
    return FakeRealtimeProvider::spinUntil(predicate);
}

} // namespace

TEST(ProviderSessionTest, ConnectStreamsCommitsAndDrainsToANormalClose)
{
    VirtualClock clock;
    FakeRealtimeProvider provider(clock);
    ProviderBackedRealtimeSession session(configFor(provider), { QStringLiteral("term") }, { &clock, {}, {} });
    auto events = test::collect(session.events());
    test::drive(session.connect(), clock);
    test::awaitTask(session.sendAudio(QByteArray(300, 'a')));
    // 20 ms of 16 kHz mono 16-bit audio is 16000 * 0.02 * 2 = 640 bytes. The 300 bytes stay below
    // that, so they wait in the session instead of going out as a frame.
    EXPECT_EQ(session.pendingAudioBytes(), 300);
    provider.sendResult(QStringLiteral("hello  world"), true, false, 0, 1);
    provider.sendResult(QStringLiteral("hello world"), true, false, 1, 1); // repeat up to spacing
    provider.sendResult(QStringLiteral("Hello world"), true, false, 2, 1); // differs in case
    // Of the three results the second is dropped as a repeat of the first. The count could pass
    // through 2 too early if repeats were kept, but the total of 3 after the finish would then not
    // hold.
    ASSERT_TRUE(spin([&] { return session.collectedSegments().size() == 2; }));

    // The drain is measured in virtual time, which drive() moves on in 50 ms steps. The bounds
    // below therefore admit 650, 700 and 750 ms, far from the 4 s that finish() is allowed.
    const auto start = clock.now();
    const auto segments = test::drive(session.finish(4s), clock);
    EXPECT_GE(clock.now() - start, 650ms);
    EXPECT_LT(clock.now() - start, 800ms);
    ASSERT_EQ(segments.size(), 3U);
    // The third segment is the provider's answer to Finalize, which finish() waits for and adds to
    // the two collected before.
    EXPECT_EQ(segments[2].text, "final words");
    // Handing them back leaves them with the session; a second finish gives them again.
    EXPECT_EQ(session.collectedSegments().size(), 3U);
    EXPECT_EQ(test::drive(session.finish(4s), clock).size(), 3U);
    // finish() can return before the provider has read the last frames. Waiting for the close code
    // first means the frames sent before it have arrived too.
    ASSERT_TRUE(spin([&] { return provider.connection(0).clientCloseCode.has_value(); }));
    const auto& frames = provider.connection(0).frames;
    ASSERT_GE(frames.size(), 3U);
    // The waiting 300 bytes are flushed at the end and padded with 340 zero bytes of silence to a
    // full 640-byte frame.
    EXPECT_EQ(frames[0].data, QByteArray(300, 'a') + QByteArray(340, '\0'));
    // The order matters: Finalize asks for the remaining words, and CloseStream may only follow
    // once they had their chance to arrive.
    EXPECT_EQ(provider.connection(0).textFrames().front(), R"({"type":"Finalize"})");
    EXPECT_EQ(provider.connection(0).textFrames().back(), R"({"type":"CloseStream"})");
    EXPECT_EQ(*provider.connection(0).clientCloseCode, 1000);
    ASSERT_TRUE(spin([&] { return events->ended; }));
    EXPECT_EQ(events->items.front().kind, TranscriptionEvent::Kind::opened);
    EXPECT_EQ(events->items.back().kind, TranscriptionEvent::Kind::closed);
    // The reason tells a close the client asked for from a lost connection, which also ends the
    // events with a closed one.
    EXPECT_EQ(events->items.back().closeReason, ProviderCloseReason::clientRequested());
}

// Both realtime sockets run on this transport: a provider that sends more
// than one message may hold is cut off as the message passes the limit.
TEST(ProviderSessionTest, AMessageOverTheSizeLimitClosesTheSocketUnkept)
{
    VirtualClock clock;
    FakeRealtimeProvider provider(clock);
    QtWebSocketTransport transport;
    // The transport is used without a session around it, so the test builds the authorization
    // header itself.
    transport.open(provider.url(), "Bearer " + provider.expectedToken(), 5s, clock);
    ASSERT_TRUE(spin([&] { return !provider.connections().empty() && provider.connection(0).open; }));

    // 1 KiB under the limit has to arrive whole, which shows that the later close comes from the
    // size and not from large messages as such.
    const QByteArray fits(int(QtWebSocketTransport::kMaxIncomingMessageBytes) - 1024, 'a');
    provider.sendText(fits);
    EXPECT_EQ(test::awaitTask(transport.receive()).data, fits);

    // Sent in frames of Qt's default 512 KiB: the message, not a frame, passes the limit.
    provider.sendText(QByteArray(int(QtWebSocketTransport::kMaxIncomingMessageBytes) * 3, 'b'));
    // receive() has to throw here. A frame that comes back, even a shortened one, counts as a
    // failure.
    try {
        const WebSocketFrame frame = test::awaitTask(transport.receive());
        ADD_FAILURE() << "a message of " << frame.data.size() << " bytes arrived";
    } catch (const WebSocketTransportError& error) {
        EXPECT_EQ(error.kind(), WebSocketTransportError::Kind::closed);
        // 1009 is the WebSocket code for a message too big to process. The waiting reader sees it
        // locally, and the provider receives the same code in the close frame.
        EXPECT_EQ(error.closeCode(), 1009);
    }
    ASSERT_TRUE(spin([&] { return provider.connection(0).clientCloseCode.has_value(); }));
    EXPECT_EQ(*provider.connection(0).clientCloseCode, 1009);
}

TEST(ProviderSessionTest, HandshakeFailuresAndConfigChecks)
{
    VirtualClock clock;
    FakeRealtimeProvider provider(clock);
    // The provider never completes this handshake, so only the session's own timeout in virtual
    // time can end connect().
    provider.setHandshake(FakeRealtimeProvider::Handshake::stall);
    ProviderBackedRealtimeSession stalled(configFor(provider), {}, { &clock, {}, {} });
    try {
        // Steps of 500 ms instead of 50 reach the timeout with fewer rounds, since drive() spins
        // the loop for up to 15 ms of real time before each step.
        test::drive(stalled.connect(), clock, 500ms);
        ADD_FAILURE() << "connected to a stalled handshake";
    } catch (const HandshakeError& error) {
        EXPECT_EQ(error.kind(), HandshakeError::Kind::timedOut);
    }
    EXPECT_FALSE(stalled.isConnected());
    // After a failed connect, audio is rejected with an error instead of being queued for a
    // connection that does not exist.
    EXPECT_THROW(test::awaitTask(stalled.sendAudio(QByteArray(10, 'x'))), ProviderError);

    provider.setHandshake(FakeRealtimeProvider::Handshake::refuse);
    ProviderBackedRealtimeSession refused(configFor(provider), {}, { &clock, {}, {} });
    EXPECT_THROW(test::drive(refused.connect(), clock), HandshakeError);

    struct Case {
        std::function<void(RealtimeTranscriptionSessionConfig&)> change;
        ProviderError expected;
    };
    // Each case spoils one field of an otherwise valid config, so the error has to name that
    // field. A blank URL and a token with a line break count as missing, and an absent auth scheme
    // is printed as "nil".
    const Case cases[] = {
        { [](auto& c) { c.provider = "other"; }, ProviderError::unsupportedModel(QStringLiteral("other")) },
        { [](auto& c) { c.websocketURL = "  "; },
            ProviderError::transcriberInternal(
                QStringLiteral("Deepgram realtime session is missing server-minted websocket URL")) },
        { [](auto& c) { c.token = "a\nb"; },
            ProviderError::transcriberInternal(
                QStringLiteral("Deepgram realtime session is missing server-minted token")) },
        { [](auto& c) { c.authScheme.reset(); },
            ProviderError::transcriberInternal(
                QStringLiteral("Deepgram realtime session has unsupported auth scheme: nil")) },
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that one case's change does not carry over into the next.
        auto config = configFor(provider);
        c.change(config);
        try {
            ProviderBackedRealtimeSession::validateConfig(config);
            ADD_FAILURE();
        } catch (const ProviderError& error) {
            EXPECT_TRUE(error == c.expected) << error.localizedDescription().toStdString();
        }
    }
}

TEST(ProviderSessionTest, ACancelledDrainStopsAtOnceAndNoAudioMeansNoFinalize)
{
    VirtualClock clock;
    FakeRealtimeProvider provider(clock);
    // With Finalize left unanswered, a drain that waited for the answer would show up in the
    // elapsed time below.
    provider.pushScript({ .answerFinalize = false });
    ProviderBackedRealtimeSession session(configFor(provider), {}, { &clock, {}, {} });
    test::drive(session.connect(), clock);
    CancellationSource cancel;
    // Cancelled before finish() begins, so the drain finds the token already set. With steps of 50
    // ms, the bound of 100 ms leaves room for one step at most.
    cancel.cancel();
    const auto start = clock.now();
    test::drive(session.finish(4s, cancel.token()), clock);
    EXPECT_LT(clock.now() - start, 100ms);
    ASSERT_TRUE(spin([&] { return !provider.connection(0).textFrames().isEmpty(); }));
    // CloseStream is the only text frame: no audio was sent, so there is nothing to finalize, and
    // a cancelled drain still tells the provider that the stream is over.
    EXPECT_EQ(provider.connection(0).textFrames(), QList<QByteArray> { R"({"type":"CloseStream"})" });
    // close() after finish does nothing.
    test::awaitTask(session.close());
}

namespace {

// A transport without a socket: its operations do nothing, and the test raises the connected and
// disconnected signals by hand. That lets a result arrive before anyone waits for it, which a real
// connection cannot be made to do reliably.
class ScriptedTransport final : public WebSocketTransport {
public:
    void open(const QUrl&, const QByteArray&, Clock::Duration, Clock&) override { }
    QCoro::Task<void> sendText(QByteArray) override { co_return; }
    QCoro::Task<void> sendBinary(QByteArray) override { co_return; }
    QCoro::Task<WebSocketFrame> receive() override { co_return WebSocketFrame {}; }
    void cancel(int) override { }
    void emitClose(int code, const QString& reason) { Q_EMIT disconnected(code, reason); }
    void emitOpen() { Q_EMIT connected(); }
};

} // namespace

TEST(HandshakeCoordinatorTest, EarlyResultsAreKeptAndFirstOneWins)
{
    WebSocketHandshakeCoordinator coordinator;
    ScriptedTransport early, closed, plain;
    // Observing has to come before the signals are emitted; the coordinator learns of the results
    // through them and stores them until somebody waits.
    coordinator.observe(&early);
    coordinator.observe(&closed);
    early.emitOpen();
    closed.emitClose(1008, QStringLiteral("bye"));
    closed.emitOpen(); // later results are dropped
    test::awaitTask(coordinator.waitForOpen(&early));
    try {
        // The stored close wins over the open emitted after it, so this wait throws although the
        // last signal said connected.
        test::awaitTask(coordinator.waitForOpen(&closed));
        ADD_FAILURE();
    } catch (const HandshakeError& error) {
        EXPECT_EQ(
            error.localizedDescription(), u"WebSocket closed before handshake completed (code: 1008, reason: bye)");
    }
    EXPECT_EQ(HandshakeError::closedBeforeOpen(1000, std::nullopt).localizedDescription(),
        u"WebSocket closed before handshake completed (code: 1000, reason: (none))");
    // A cancelled wait resumes with completedBeforeOpen; a stored result is forgotten.
    coordinator.didOpen(&plain);
    // Forgets the stored open. If it were kept, the wait below would succeed at once instead of
    // staying pending.
    coordinator.cancelWaiting(&plain);
    // The coroutine runs up to its first suspension as soon as it is called, so the waiter is
    // registered before the next line cancels it.
    auto waiting = coordinator.waitForOpen(&plain);
    coordinator.cancelWaiting(&plain);
    try {
        test::awaitTask(std::move(waiting));
        ADD_FAILURE();
    } catch (const HandshakeError& error) {
        EXPECT_EQ(error.localizedDescription(), u"WebSocket task completed before handshake");
    }
}

namespace {

using Vault = RealtimeTranscriptionSessionConfigVault;

struct MintLog {
    int count = 0;
    std::vector<std::shared_ptr<test::Collector<bool>>> gates;
};

} // namespace

TEST(ConfigVaultTest, FreshnessAndLanguageTables)
{
    // Pairs of a config's lifetime and the seconds it counts as fresh. They fit a margin of a
    // quarter of the lifetime, rounded down and held between 3 and 30 s: 60 s loses 15 and leaves
    // 45, 119 s loses 29 and leaves 90, 3600 s loses 30. With 3 s or less nothing remains.
    const std::pair<std::int64_t, int> freshFor[]
        = { { 0, 0 }, { 3, 0 }, { 4, 1 }, { 11, 8 }, { 12, 9 }, { 60, 45 }, { 119, 90 }, { 120, 90 }, { 3600, 3570 } };
    for (const auto& [expires, seconds] : freshFor) {
        // A mint time other than zero shows that the age is compared and not the clock's absolute
        // value.
        const Clock::Duration minted = 100s;
        // The limit itself is already stale: 1 ms before it the config is fresh, at it no longer.
        // With zero seconds there is no earlier moment to check.
        if (seconds > 0) {
            EXPECT_TRUE(Vault::isFresh(expires, minted, minted + std::chrono::seconds(seconds) - 1ms)) << expires;
        }
        EXPECT_FALSE(Vault::isFresh(expires, minted, minted + std::chrono::seconds(seconds))) << expires;
    }
    // The first language is asked whether it serves the second. Case and the separator do not
    // matter, and the relation runs one way: plain "en" serves "en-US", but not the reverse.
    EXPECT_TRUE(Vault::languageServes(u"EN_us"_qs, u"en-US"_qs));
    EXPECT_TRUE(Vault::languageServes(u"en"_qs, u"en-US"_qs));
    EXPECT_FALSE(Vault::languageServes(u"en-US"_qs, u"en"_qs));
    EXPECT_FALSE(Vault::languageServes(u"en"_qs, u"multi"_qs));
    EXPECT_TRUE(Vault::languageServes(u"und"_qs, u"auto"_qs));
    EXPECT_TRUE(Vault::languageServes(u"multi"_qs, QString()));
}

TEST(ConfigVaultTest, PrefetchTakeAndInvalidate)
{
    VirtualClock clock;
    int mints = 0;
    std::int64_t expires = 60;
    QString language = QStringLiteral("en");
    // The mint reads `expires` and `language` by reference at each call, so the test can change
    // the next answer. The language comes from the variable and not from the key, which makes a
    // wrong answer possible.
    Vault vault(
        [&](Vault::Key key, CancellationToken) -> QCoro::Task<RealtimeTranscriptionSessionConfig> {
            ++mints;
            RealtimeTranscriptionSessionConfig config;
            config.provider = "deepgram";
            config.model = "nova-3";
            config.language = language.toStdString();
            config.channels = key.channels;
            config.expiresInSeconds = expires;
            co_return config;
        },
        clock);
    const Vault::Key en { QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::dictation };
    const Vault::Key ru { QStringLiteral("ru"), 1, RealtimeTranscriptionPurpose::dictation };

    vault.prefetch(en);
    vault.prefetch(en);
    spin([&] { return vault.hasCachedEntry(); });
    // The second prefetch for the same key adds no mint of its own.
    EXPECT_EQ(mints, 1);
    clock.advance(2s);
    auto taken = test::awaitTask(vault.take(en, QStringLiteral("deepgram"), QStringLiteral("nova-3")));
    EXPECT_TRUE(taken.prefetched);
    // The age counts from the mint: 2 s of virtual time passed before the take.
    EXPECT_EQ(taken.tokenAgeMilliseconds, 2000);
    EXPECT_FALSE(vault.hasCachedEntry()); // handed out once

    // A cached entry for another key is thrown away and the take mints.
    vault.prefetch(en);
    spin([&] { return vault.hasCachedEntry(); });
    // The next mint has to answer in Russian, or the take below would refuse it for its language.
    language = QStringLiteral("ru");
    taken = test::awaitTask(vault.take(ru));
    EXPECT_FALSE(taken.prefetched);
    EXPECT_EQ(taken.tokenAgeMilliseconds, 0);
    // One mint for the first pair of prefetches, one for the prefetch that was thrown away, one
    // for the take itself.
    EXPECT_EQ(mints, 3);

    // Never fresh with 3 s; the wrong language or model is refused.
    expires = 3;
    language = QStringLiteral("en");
    vault.prefetch(en);
    spin([&] { return vault.hasCachedEntry(); });
    // The entry is cached but never fresh, so the take mints again. What a take minted for itself
    // is handed out even with such a short lifetime.
    taken = test::awaitTask(vault.take(en));
    EXPECT_FALSE(taken.prefetched);
    // The mint still answers "en", which does not serve the requested "ru".
    EXPECT_THROW(test::awaitTask(vault.take(ru)), RealtimeTranscriptionSessionConfigVaultError);
    EXPECT_THROW(test::awaitTask(vault.take(en, std::nullopt, QStringLiteral("nova-2"))),
        RealtimeTranscriptionSessionConfigVaultError);

    // A mint ended after invalidate() fills nothing.
    vault.prefetch(en);
    vault.invalidate();
    // The predicate never holds, so this only runs the loop for 20 ms, time in which a late result
    // would have filled the cache.
    FakeRealtimeProvider::spinUntil([] { return false; }, 20);
    EXPECT_FALSE(vault.hasCachedEntry());
    EXPECT_FALSE(vault.hasMintInFlight());
}

// A released vault leaves its mints running: the prefetch's late result
// finds the vault gone and is dropped, and a take's own mint still ends for
// the take that awaits it.
TEST(ConfigVaultTest, ReleasingTheVaultLeavesItsMintsToEnd)
{
    VirtualClock clock;
    std::vector<CancellationToken> tokens;
    int ended = 0;
    auto vault = std::make_unique<Vault>(
        [&](Vault::Key key, CancellationToken token) -> QCoro::Task<RealtimeTranscriptionSessionConfig> {
            tokens.push_back(token);
            // The sleep takes the mint's token, so a cancelled mint would not sleep out its hour
            // and count in `ended` the normal way.
            co_await sleepFor(1h, token, clock);
            ++ended;
            RealtimeTranscriptionSessionConfig config;
            config.language = key.language.toStdString();
            config.expiresInSeconds = 600;
            co_return config;
        },
        clock);
    vault->prefetch({ QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::dictation });
    auto take = vault->take({ QStringLiteral("ru"), 1, RealtimeTranscriptionPurpose::dictation });
    // Both mints start within the calls above and are asleep by now, without a turn of the loop.
    // The keys differ, so the take does not join the prefetch.
    ASSERT_EQ(tokens.size(), 2u);
    vault.reset();
    // The tokens were copied out of the mints, so they can still be asked after the vault is gone.
    EXPECT_FALSE(tokens[0].isCancelled());
    EXPECT_FALSE(tokens[1].isCancelled());
    clock.advance(1h);
    EXPECT_EQ(test::awaitTask(std::move(take)).config.language, "ru");
    // Awaiting the take says nothing about the prefetch, so the remaining events are run before
    // both mints are counted.
    VirtualClock::drainEvents();
    EXPECT_EQ(ended, 2);
}

TEST(TokenVaultTest, LeewaysSharedMintsAndStaleMints)
{
    VirtualClock clock;
    int mints = 0;
    Clock::Duration lifetime = 300s;
    std::vector<AsyncStreamContinuation<bool>> gates;
    bool gated = false;
    bool fail = false;
    TokenVault vault(
        [&](CancellationToken) -> QCoro::Task<TokenVault::Token> {
            // The number is taken before the gate, so a token's name tells the order in which
            // mints started, not the one in which they ended. A failing mint uses up a number as
            // well.
            const int n = ++mints;
            if (gated) {
                // A gated mint parks here until the test yields into its gate, which keeps it in
                // flight for as long as a case needs.
                auto [stream, input] = makeStream<bool>();
                gates.push_back(input);
                co_await stream.next();
            }
            if (fail)
                throw std::runtime_error("mint refused");
            co_return TokenVault::Token { QStringLiteral("t%1").arg(n), clock.now() + lifetime, clock.now(),
                QStringLiteral("deepgram"), QStringLiteral("nova-3"), std::nullopt, 16000 };
        },
        clock);
    // Empties the list before resuming anything, so a mint that runs on and adds a new gate does
    // not disturb the loop.
    const auto release = [&] {
        for (auto& gate : std::exchange(gates, {}))
            gate.yield(true);
    };

    // Two concurrent callers share one mint.
    gated = true;
    // The first call runs straight into the gate, so its mint is in flight when the second call
    // comes.
    auto first = vault.currentToken();
    auto second = vault.currentToken();
    release();
    EXPECT_EQ(test::drive(std::move(first), clock).value, u"t1");
    EXPECT_EQ(test::drive(std::move(second), clock).value, u"t1");
    EXPECT_EQ(mints, 1);
    gated = false;

    // 300 s of lifetime less 210 s leaves 90 s, enough for the token to be returned without
    // another mint.
    clock.advance(210s); // 90 s left: no refresh
    EXPECT_EQ(test::awaitTask(vault.currentToken()).value, u"t1");
    EXPECT_EQ(mints, 1);
    clock.advance(45s); // 45 s left: returned, refreshed in the background
    EXPECT_EQ(test::awaitTask(vault.currentToken()).value, u"t1");
    // The caller got t1 without waiting; the refresh ends on later turns of the loop and replaces
    // the cached token with t2.
    spin([&] { return mints == 2; });
    EXPECT_EQ(vault.cachedToken()->value, u"t2");
    // t2 was minted at 255 s and runs out at 555 s. At 535 s the 20 s left are too few to hand it
    // out, so the caller gets t3.
    clock.advance(280s); // 20 s left: the caller waits for a new one
    EXPECT_EQ(test::awaitTask(vault.currentToken()).value, u"t3");

    // A failed mint reaches every waiter and leaves nothing in flight.
    vault.invalidate();
    // The cache has to be empty for this, since a cached token would be returned without asking
    // the mint. The failed mint takes number 4, which is why the next ones are t5 and t6.
    fail = true;
    EXPECT_THROW(test::awaitTask(vault.currentToken()), std::runtime_error);
    EXPECT_FALSE(vault.hasMintInFlight());
    fail = false;

    // A mint that ends after invalidate() and a newer mint stores nothing
    // and leaves the newer one's record.
    gated = true;
    auto stale = vault.mintDeduplicated();
    vault.invalidate();
    auto fresh = vault.mintDeduplicated();
    // Two gates mean two mints: invalidate() cut the first one loose, so the second call did not
    // join it.
    ASSERT_EQ(gates.size(), 2U);
    gates[0].yield(true);
    // The stale mint still serves the caller that awaits it, but it neither fills the cache nor
    // clears the newer mint's in-flight record.
    EXPECT_EQ(test::awaitTask(std::move(stale)).value, u"t5");
    EXPECT_FALSE(vault.cachedToken().has_value());
    EXPECT_TRUE(vault.hasMintInFlight());
    gates[1].yield(true);
    gates.clear();
    EXPECT_EQ(test::awaitTask(std::move(fresh)).value, u"t6");
    EXPECT_EQ(vault.cachedToken()->value, u"t6");
}

namespace {

// A provider session whose connect waits for the test.
class ScriptedProvider final : public ProviderSession {
public:
    // The event stream exists from the start, so a test can yield events before connect() has
    // finished.
    ScriptedProvider()
    {
        auto [stream, input] = makeStream<TranscriptionEvent>();
        m_events.emplace(std::move(stream));
        eventInput = input;
    }
    // Ends its events when released, as a real session does, so that a
    // dictation's event pump still waiting on them ends too.
    ~ScriptedProvider() override { eventInput.finish(); }
    // Hands out the one stream on the first call; later calls get a default-constructed stream.
    AsyncStream<TranscriptionEvent> events() override
    {
        return std::exchange(m_events, std::nullopt).value_or(AsyncStream<TranscriptionEvent> {});
    }
    // The gate is created only when connect() runs, so a test has to call start() before it yields
    // into `connectGate`.
    QCoro::Task<void> connect() override
    {
        auto [stream, input] = makeStream<bool>();
        connectGate = input;
        co_await stream.next();
    }
    QCoro::Task<void> sendAudio(QByteArray audio) override
    {
        audioBytes += audio.size();
        co_return;
    }
    QCoro::Task<void> commit() override
    {
        ++commits;
        co_return;
    }
    // Ignores the timeout and the cancellation and returns a copy, so that `finishSegments` stays
    // as the test set it.
    QCoro::Task<std::vector<LiveTranscriptSegment>> finish(Clock::Duration, CancellationToken) override
    {
        co_return std::vector<LiveTranscriptSegment>(finishSegments);
    }
    QCoro::Task<void> close() override
    {
        ++closes;
        eventInput.finish();
        co_return;
    }

    std::optional<AsyncStream<TranscriptionEvent>> m_events;
    AsyncStreamContinuation<TranscriptionEvent> eventInput;
    AsyncStreamContinuation<bool> connectGate;
    std::vector<LiveTranscriptSegment> finishSegments;
    qsizetype audioBytes = 0;
    int commits = 0;
    int closes = 0;
};

// A lease at 16 kHz mono with one pre-roll buffer of 160 frames, which is 10 ms and becomes 320
// bytes once sent as 16-bit samples.
AudioEngineHost::Lease testLease(AudioBufferStream stream)
{
    AudioEngineHost::Lease lease { Uuid::random(), {}, std::move(stream), std::nullopt,
        *AudioFormat::planarFloat(16000, 1) };
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), 160);
    buffer.setFrameLength(160);
    lease.preRoll.push_back(buffer);
    return lease;
}

LiveTranscriptSegment segment(const char* text)
{
    return { text, std::nullopt, true, 0, 0, 1 };
}

} // namespace

TEST(DictationSessionTest, ACancelWhileArmingWinsAndAFinishWhileArmingGetsTheOutcome)
{
    {
        auto provider = std::make_shared<ScriptedProvider>();
        auto [stream, input] = makeAudioBufferStream();
        DictationSession session(provider, testLease(std::move(stream)));
        auto starting = session.start();
        // start() is still waiting in connect(). The gate opens only after the cancel, and start()
        // then has to end quietly without moving the phase back to listening.
        test::awaitTask(session.cancel());
        provider->connectGate.yield(true);
        test::awaitTask(std::move(starting));
        EXPECT_EQ(session.phase().kind, DictationSession::PhaseKind::cancelled);
        FakeRealtimeProvider::spinUntil([] { return false; }, 20);
        // The lease carries 320 bytes of pre-roll, so a pump that had started would have left a
        // count above zero.
        EXPECT_EQ(provider->audioBytes, 0); // no pump started
        input.finish();
    }
    {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->finishSegments = { segment("one"), segment("") };
        auto [stream, input] = makeAudioBufferStream();
        DictationSession session(provider, testLease(std::move(stream)));
        auto starting = session.start();
        // Called while the connection is still pending: this finish has to wait for start() and
        // then deliver the full outcome, not an empty one.
        auto finishing = session.finish(3s);
        test::LogCapture logs;
        provider->eventInput.yield(TranscriptionEvent::interim(QStringLiteral("x"), QStringLiteral("de")));
        // A provider's warning is an error line, and the session goes on.
        provider->eventInput.yield(
            TranscriptionEvent::providerWarning(ProviderError::transcriberInternal(QStringLiteral("busy"))));
        provider->connectGate.yield(true);
        test::awaitTask(std::move(starting));
        const auto outcome = test::awaitTask(std::move(finishing));
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"provider warning fingerprint=")) << logs.text().toStdString();
        EXPECT_EQ(outcome.transcript, u"one"); // empty texts add nothing
        // The empty segment stays in the list although it adds neither text nor a space to the
        // transcript.
        EXPECT_EQ(outcome.segments.size(), 2U);
        EXPECT_EQ(provider->commits, 1);
        EXPECT_EQ(session.phase().kind, DictationSession::PhaseKind::done);
        input.finish();
    }
}

TEST(DictationSessionTest, TheLongerOfAppliedAndReturnedSegmentsWins)
{
    // Three segments are applied from events in both rounds. Against two returned ones the applied
    // win; against three returned ones it is a tie, and the returned ones are taken.
    for (const bool providerHasThree : { false, true }) {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->finishSegments = providerHasThree ? std::vector { segment("p1"), segment("p2"), segment("p3") }
                                                    : std::vector { segment("p1"), segment("p2") };
        auto [stream, input] = makeAudioBufferStream();
        DictationSession session(provider, testLease(std::move(stream)));
        auto starting = session.start();
        provider->connectGate.yield(true);
        test::awaitTask(std::move(starting));
        for (const char* text : { "a1", "a2", "a3" })
            provider->eventInput.yield(TranscriptionEvent::committed(segment(text)));
        // The second lease is made only for its buffer, which serves as 160 frames of live audio.
        input.yield(testLease(makeAudioBufferStream().first).preRoll.front());
        spin([&] { return provider->audioBytes >= 640; });
        // 320 bytes of pre-roll and 320 live. Waiting for at least 640 and then asking for exactly
        // 640 also catches audio sent twice.
        EXPECT_EQ(provider->audioBytes, 640); // pre-roll and one live buffer, 16-bit
        const auto outcome = test::awaitTask(session.finish(3s));
        EXPECT_EQ(outcome.transcript, providerHasThree ? u"p1 p2 p3" : u"a1 a2 a3");
        // Unlike the provider session, which returns its segments again, a dictation gives its
        // outcome once.
        EXPECT_EQ(test::awaitTask(session.finish(3s)).transcript, QString()); // after done: empty
        input.finish();
    }
}

TEST(ProviderSessionTest, AnIdleProviderClosesWith1011AndTheSessionEndsAsOnALostNetwork)
{
    // Ten seconds without audio: the provider closes with 1011, unless
    // KeepAlive frames hold the connection open.
    for (const std::optional<std::int64_t> keepAlive :
        { std::optional<std::int64_t>(), std::optional<std::int64_t>(3) }) {
        SCOPED_TRACE(keepAlive ? "keep-alive every 3 s" : "no keep-alive");
        test::LogCapture logs;
        VirtualClock clock;
        FakeRealtimeProvider provider(clock);
        auto config = configFor(provider);
        config.keepAliveIntervalSeconds = keepAlive;
        ProviderBackedRealtimeSession session(config, {}, { &clock, {}, {} });
        auto events = test::collect(session.events());
        test::drive(session.connect(), clock);
        const auto opened = clock.now();
        provider.sendResult(QStringLiteral("early words"), true);
        ASSERT_TRUE(spin([&] { return session.collectedSegments().size() == 1; }));
        // One second at a time with a short turn of the loop after each, so that KeepAlive frames
        // reach the provider before its idle time is up. The loop stops early once the events end.
        for (int second = 0; second < 30 && !events->ended; ++second) {
            clock.advance(1s);
            FakeRealtimeProvider::spinUntil([] { return false; }, 10);
        }
        if (keepAlive) {
            EXPECT_FALSE(events->ended);
            EXPECT_TRUE(provider.connection(0).open);
            // 30 s at one frame every 3 s makes 10; the last may still be on its way, so 9 are
            // enough.
            EXPECT_GE(provider.connection(0).textFrames().count(R"({"type":"KeepAlive"})"), 9);
            test::drive(session.finish(4s), clock);
            continue;
        }
        ASSERT_TRUE(spin([&] { return events->ended; }));
        // Time moves in whole seconds here, so the close has to be noticed 10 or 11 s after
        // connecting.
        EXPECT_GE(clock.now() - opened, 10s);
        EXPECT_LT(clock.now() - opened, 12s);
        // Opened, the committed words, closed.
        ASSERT_EQ(events->items.size(), 3U);
        EXPECT_EQ(events->items[1].kind, TranscriptionEvent::Kind::committed);
        EXPECT_EQ(events->items[2].closeReason, ProviderCloseReason::networkLost());
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"WebSocket error: ")) << logs.text().toStdString();

        // Finishing afterwards still ends by the drain's rules and returns
        // what was committed; its failing sends are ignored.
        const auto start = clock.now();
        const auto segments = test::drive(session.finish(4s), clock);
        // The socket is gone, so the drain must not use up the 4 s it was given.
        EXPECT_LT(clock.now() - start, 1s);
        ASSERT_EQ(segments.size(), 1U);
        EXPECT_EQ(segments[0].text, "early words");
        EXPECT_EQ(events->items.size(), 3U); // no second closed event
        EXPECT_THROW(test::awaitTask(session.sendAudio(QByteArray(640, 'a'))), std::exception);
    }

    // A dictation over that session is no failure of the provider's: it goes
    // on listening and its outcome holds the words heard before the close.
    VirtualClock clock;
    FakeRealtimeProvider provider(clock);
    auto provided = std::make_shared<ProviderBackedRealtimeSession>(
        configFor(provider), QStringList {}, RealtimeEnvironment { &clock, {}, {} });
    auto [stream, input] = makeAudioBufferStream();
    DictationSession dictation(provided, testLease(std::move(stream)));
    test::drive(dictation.start(), clock);
    provider.sendResult(QStringLiteral("early words"), true);
    ASSERT_TRUE(spin([&] { return provided->collectedSegments().size() == 1; }));
    // This config asks for no KeepAlive, so a single jump is enough to reach the provider's idle
    // limit.
    clock.advance(10s);
    ASSERT_TRUE(spin([&] { return !provider.connection(0).open; }));
    // The provider's side is closed, but the client may not have read that yet. Without this pause
    // the phase could still be listening only because the news had not arrived.
    FakeRealtimeProvider::spinUntil([] { return false; }, 50);
    EXPECT_EQ(dictation.phase().kind, DictationSession::PhaseKind::listening);
    const auto outcome = test::drive(dictation.finish(4s), clock);
    EXPECT_EQ(outcome.transcript, u"early words");
    EXPECT_EQ(dictation.phase().kind, DictationSession::PhaseKind::done);
    input.finish();
}
