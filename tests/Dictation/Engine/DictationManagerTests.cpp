/*
 * Drives the dictation manager through whole dictations against fake platform, backend and clock
 * objects, then checks what was pasted, stored, reported and released. A typical test signs in,
 * starts listening, feeds live words and provider segments, releases the key and looks at the
 * results. Starts, stops and stream events take effect in tasks, so a test runs settle(), or moves
 * the clock with advance(), before it checks. A closed gate keeps one await pending, so that a
 * cancel or release lands exactly there. Fixture state carries over between the loop rounds of a
 * test, so many totals are cumulative. The last test exercises the startup audio buffer without a
 * manager.
 */
#include "Dictation/DictationEngineSupport.h"
#include "Dictation/Engine/DictationStartupAudioBuffer.h"
#include "Dictation/Stores/TranslationLanguageStore.h"
#include "Realtime/ProviderError.h"
#include "support/AwaitTask.h"
#include "support/InterfaceLanguage.h"

#include <QFile>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;
using State = DictationEngine::State;
using Mode = DictationManager::Mode;

namespace {

// A script made of tokens alone doesn't complete a clean-up: without a closing cleanupDone() the
// stream counts as ended too early and nothing is pasted, as the "no done" case further down
// shows.
DictationCleanupStreamEvent token(const char* text)
{
    return DictationCleanupStreamEvent::Token { text };
}

} // namespace

TEST_F(DictationEngineTest, HeldHotkeyStreamsPreRollFirstAndPastesTheCleanedText)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    platform.preRoll = { tone(0.1f), tone(0.2f) };
    // The tokens and the final text differ on purpose. Joined tokens would paste "AB", so a paste
    // of "C" proves that the text of the done event is the one used.
    backend->scriptedCleanup = { token("A"), token("B"), cleanupDone("C") };
    startListening();
    // Pre-roll held while connecting, flushed first and in order, then live audio.
    ASSERT_EQ(platform.provider->sent.size(), 2u);
    platform.live.yield(tone(0.3f));
    settle();
    ASSERT_EQ(platform.provider->sent.size(), 3u);
    // The chunks are raw bytes of 16-bit samples. Comparing the same index in a 0.1 and a 0.3 tone
    // tells them apart by loudness, which shows that the pre-roll went out before the live audio.
    const auto first = reinterpret_cast<const std::int16_t*>(platform.provider->sent[0].constData());
    const auto third = reinterpret_cast<const std::int16_t*>(platform.provider->sent[2].constData());
    EXPECT_LT(first[800], third[800]);
    EXPECT_EQ(manager.audioSent().chunks, 3);

    // Time passes only when the test moves the clock, so two steps of one second give a duration
    // of exactly 2.
    advance(1s);
    advance(1s);
    EXPECT_EQ(manager.dictationDuration(), 2);
    platform.provider->emit(TranscriptionEvent::interim(QStringLiteral("hello"), std::nullopt));
    settle();
    EXPECT_EQ(manager.interimTranscript(), QStringLiteral("hello"));
    speak(QStringLiteral("hello world"));
    LiveTranscriptSegment segment;
    segment.text = "hello world";
    // The segments are the provider's own transcript, held beside the live words from speak().
    // Both say the same here, so the raw text in the history doesn't depend on which source is
    // chosen.
    platform.provider->segments = { segment };

    release();
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("C") }) << "the done text wins over the tokens";
    EXPECT_EQ(backend->cleanupRequests, QStringList { QStringLiteral("hello world") });
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(platform.leasesReleased, 1);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].rawText, "hello world");
    EXPECT_EQ(history.entries()[0].cleanedText, std::optional<std::string>("C"));
    EXPECT_TRUE(platform.sounds.contains(QStringLiteral("Pop")));
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// What a provider or the clean-up sends past one dictation's limit is
// neither pasted nor kept.
TEST_F(DictationEngineTest, AnOversizedTranscriptOrCleanupIsCutToOneDictationsLimit)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    const auto limit = DictationHistoryStore::kMaxEntryCharacters;
    // One-byte letters keep the arithmetic simple: a character count in a QString equals the byte
    // count in a std::string, so the same limit can be compared with both. The flood is three
    // times the limit and has to lose two thirds.
    const std::string flood(std::size_t(limit) * 3, 'w');
    backend->scriptedCleanup = { cleanupDone(flood.c_str()) };
    startListening();
    speak(QStringLiteral("words"));
    // The short live words don't matter in this test. The flood arrives as the provider's segment,
    // and the clean-up request below shows that the cut is made before the text is sent, not just
    // before it is pasted.
    LiveTranscriptSegment segment;
    segment.text = flood;
    platform.provider->segments = { segment };
    release();
    ASSERT_EQ(platform.inserted.size(), 1);
    EXPECT_EQ(platform.inserted[0].size(), limit);
    // value(0) gives an empty string if no request was made, so a missing request fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(backend->cleanupRequests.value(0).size(), limit);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].rawText.size(), std::size_t(limit));
    ASSERT_TRUE(history.entries()[0].cleanedText);
    EXPECT_EQ(history.entries()[0].cleanedText->size(), std::size_t(limit));
}

TEST_F(DictationEngineTest, ProviderReceivesEverySampleCapturedAtTheInputRate)
{
    // 48 kHz capture is converted to 16 kHz; the converter's held-back tail
    // must reach the provider before the session is finished.
    signIn();
    // At this level the transcript itself is pasted, so the dictation can reach idle without a
    // scripted clean-up stream.
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    // One buffer of 4,800 frames at 48 kHz lasts 0.1 s and becomes 1,600 samples at 16 kHz, or
    // 3,200 bytes. A lost converter tail would therefore show up as a total just short of 32,000.
    const auto at48k = [](float level) {
        auto buffer = PCMBuffer::allocate(*AudioFormat::planarFloat(48000, 1), 4800);
        buffer->setFrameLength(4800);
        for (std::uint32_t i = 0; i < 4800; ++i)
            buffer->floatChannelData(0)[i] = level * std::sin(float(i) * 0.05f);
        return *buffer;
    };
    // The format the platform reports has to match the buffers made above, because the conversion
    // ratio depends on it.
    platform.nativeFormat = *AudioFormat::planarFloat(48000, 1);
    // The two rounds take different routes to the same total. In the first the live audio goes out
    // while the provider is connected; in the second it has to be held until the gate opens, which
    // happens only after the key was released.
    for (const bool beforeReady : { false, true }) {
        SCOPED_TRACE(beforeReady ? "released before the provider was ready" : "released while listening");
        platform.preRoll = { at48k(0.2f), at48k(0.3f) };
        if (beforeReady)
            platform.prepareProvider = [](FakeProvider& provider) { provider.connectGate.close(); };
        else
            platform.prepareProvider = nullptr;
        manager.hotkeyStart(Mode::dictation, false);
        settle();
        for (int i = 0; i < 8; ++i)
            platform.live.yield(at48k(0.5f));
        settle();
        manager.hotkeyStop();
        settle();
        if (beforeReady)
            platform.provider->connectGate.open();
        speak(QStringLiteral("hello"));
        advance(std::chrono::milliseconds(450));
        ASSERT_EQ(manager.state(), State::idle);
        // One second captured (10 buffers of 0.1 s): 16,000 samples of 16 bits.
        EXPECT_EQ(platform.provider->sentBytesAtFinish, 32000);
        // Together with the count taken at the finish, this shows that no audio was sent after it:
        // both totals must be the same 32,000 bytes.
        EXPECT_EQ(platform.provider->sentBytes(), 32000);
        EXPECT_EQ(manager.audioSent().bytes, 32000);
    }
}

// A release that comes too early must not be lost in push-to-talk, and must not end a hands-free
// dictation. Once the provider connects, the first goes straight to processing, while the second
// goes on listening until it is toggled off.
TEST_F(DictationEngineTest, ReleaseBeforeTheProviderIsReady)
{
    signIn();
    for (const bool handsFree : { false, true }) {
        SCOPED_TRACE(handsFree ? "hands-free" : "push-to-talk");
        platform.prepareProvider = [](FakeProvider& provider) { provider.connectGate.close(); };
        manager.preferences().setCleanupLevel(QStringLiteral("none"));
        manager.hotkeyStart(Mode::dictation, handsFree);
        // The key is released at two different moments: here, while the start is only queued, and
        // again below, while the provider is connecting. Neither may abort the connection, so the
        // state is still connecting in between.
        manager.hotkeyStop(); // before the start task ran
        settle();
        ASSERT_EQ(manager.state(), State::connecting);
        manager.hotkeyStop();
        platform.provider->connectGate.open();
        settle();
        if (handsFree) {
            EXPECT_EQ(manager.state(), State::listening);
            manager.handsFreeToggle();
            settle();
        } else {
            EXPECT_EQ(manager.state(), State::processing);
        }
        // 450 ms is the longest tail wait in the table tested below, so this step is enough
        // whatever the input rate.
        advance(450ms);
        EXPECT_EQ(manager.state(), State::idle);
    }
}

TEST_F(DictationEngineTest, EscapeAtEachAwaitOfTheStartReturnsTheLeaseAndClosesTheSession)
{
    signIn();
    // Each entry pairs a name for the failure trace with a function that finds the gate, so one
    // loop body can block the start at different awaits.
    const std::vector<std::pair<const char*, std::function<Gate*()>>> waits {
        { "prewarm", [this] { return &platform.preWarmGate; } },
        { "lease", [this] { return &platform.leaseGate; } },
    };
    for (const auto& [name, gate] : waits) {
        SCOPED_TRACE(name);
        gate()->close();
        manager.hotkeyStart(Mode::dictation, false);
        settle();
        ASSERT_EQ(manager.state(), State::connecting);
        // The cancel has to take effect while the gate is still closed: the state is checked for
        // idle before the gate opens. Opening it afterwards lets the abandoned start run on, and a
        // lease it still receives must be returned.
        manager.hotkeyCancelled();
        settle();
        EXPECT_EQ(manager.state(), State::idle);
        gate()->open();
        settle();
        EXPECT_FALSE(platform.leaseHeld) << "a lease that arrives after the cancel goes back";
        // These counters add up over both rounds, so comparing them with each other, not with a
        // fixed number, finds a leaked lease in either one.
        EXPECT_EQ(platform.leasesAcquired, platform.leasesReleased);
    }
    // While the provider connects, and while the held audio is flushed into it.
    platform.preRoll = { tone(0.1f), tone(0.2f) };
    // The provider is created during the start, so its gates can't be closed beforehand. A pointer
    // to member names the gate, and the prepareProvider hook closes it on the new object before it
    // is used.
    for (const auto& [name, held] : std::vector<std::pair<const char*, Gate FakeProvider::*>> {
             { "provider connect", &FakeProvider::connectGate }, { "startup flush", &FakeProvider::sendGate } }) {
        SCOPED_TRACE(name);
        // A plain copy for the lambda below, since lambdas can capture a structured binding only
        // from C++20 on.
        const auto gate = held;
        platform.prepareProvider = [gate](FakeProvider& made) { (made.*gate).close(); };
        manager.hotkeyStart(Mode::dictation, false);
        settle();
        auto provider = platform.provider;
        ASSERT_TRUE(provider);
        // Confirms that the start is really blocked at the chosen gate. Without this check, a
        // start that stopped somewhere earlier would also be in the connecting state and the round
        // would prove nothing about its gate.
        ASSERT_TRUE(((*provider).*gate).isWaiting());
        ASSERT_EQ(manager.state(), State::connecting);
        manager.hotkeyCancelled();
        settle();
        ((*provider).*gate).open();
        settle();
        EXPECT_TRUE(provider->closed);
        EXPECT_FALSE(platform.leaseHeld);
        EXPECT_EQ(manager.state(), State::idle);
    }
    // The second held audio case is over; with the pre-roll and the hook cleared, the next start
    // meets no closed gate.
    platform.preRoll.clear();
    // A start after all that works as usual.
    platform.prepareProvider = nullptr;
    startListening();
    EXPECT_TRUE(platform.inserted.isEmpty());

    // While the session config is minted: the prefetched one went to the
    // last dictation, and the next mint waits.
    backend->mintGate.close();
    // Ends the dictation that startListening() left running. The mint gate is closed before this,
    // so a mint started from here on has to wait.
    manager.hotkeyCancelled();
    settle();
    // Dropping the earlier fake is what gives the later check its meaning: a provider found there
    // could only have been made by the cancelled start.
    platform.provider.reset();
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    ASSERT_EQ(manager.state(), State::connecting);
    manager.hotkeyCancelled();
    settle();
    backend->mintGate.open();
    settle();
    EXPECT_FALSE(platform.provider) << "no provider session for a cancelled start";
    EXPECT_FALSE(platform.leaseHeld);
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_TRUE(history.entries().empty()) << "the user's own cancel drops the text";
}

TEST_F(DictationEngineTest, EscapeInTheTailWaitInsertsNothing)
{
    signIn();
    startListening();
    speak(QStringLiteral("keep this out"));
    manager.hotkeyStop();
    settle();
    ASSERT_EQ(manager.state(), State::processing);
    // The shortest tail wait is 150 ms, so after 100 ms the cancel is sure to fall inside the
    // wait. The full second that follows outlasts the longest wait of 450 ms, so a paste that was
    // still scheduled would show up.
    advance(100ms);
    manager.hotkeyCancelled();
    settle();
    advance(1s);
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_TRUE(platform.inserted.isEmpty());
    EXPECT_FALSE(platform.leaseHeld);
    EXPECT_TRUE(platform.provider->closed);
    // The session is closed without being finished: a cancelled dictation has no use for a final
    // transcript.
    EXPECT_EQ(platform.provider->finishCalls, 0);
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

TEST_F(DictationEngineTest, ProviderWarningsAreSurvivedOnlyHandsFree)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    using K = ProviderError::Kind;
    // The flag says whether a hands-free dictation lives through the warning. Push-to-talk ends on
    // all of them, so a kind marked true still has one round that ends.
    const std::vector<std::pair<K, bool>> table { { K::authError, false }, { K::rateLimited, true },
        { K::unsupportedModel, false }, { K::transcriberInternal, true }, { K::malformedFrame, true },
        { K::quotaExceeded, false }, { K::insufficientAudioActivity, true }, { K::sessionTimeLimitExceeded, false },
        { K::chunkSizeExceeded, true }, { K::commitThrottled, true } };
    for (const auto& [kind, survivable] : table) {
        for (const bool handsFree : { false, true }) {
            SCOPED_TRACE(QStringLiteral("%1 hands-free=%2")
                             .arg(ProviderError::of(kind).fingerprint())
                             .arg(handsFree)
                             .toStdString());
            startListening(Mode::dictation, handsFree);
            speak(QStringLiteral("words so far"));
            platform.provider->emit(TranscriptionEvent::providerWarning(ProviderError::of(kind)));
            settle();
            const bool survived = handsFree && survivable;
            EXPECT_EQ(manager.state(), survived ? State::listening : State::idle);
            // A survived warning is still shown to the user, so an error is expected in both
            // outcomes. Only an ended dictation also mentions the recovery copy.
            ASSERT_TRUE(manager.error());
            if (survived) {
                // The user's own cancel drops the text, so the surviving rounds add nothing to the
                // history and don't disturb the count after the loops.
                manager.cancelByUser();
                settle();
            } else {
                EXPECT_TRUE(manager.error()->contains(QStringLiteral("recovery copy")))
                    << manager.error()->toStdString();
            }
        }
    }
    // Ten kinds in two modes make 20 rounds. Six kinds are survivable hands-free, which leaves 20
    // - 6 = 14 dictations that ended and kept their words.
    EXPECT_EQ(historyTexts().count(QStringLiteral("words so far")), 14);
}

TEST_F(DictationEngineTest, ClosesByReason)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // The flag says whether the close ends the dictation. If it doesn't, the test cancels by hand,
    // and that leaves neither a history entry nor a recovery file.
    const std::vector<std::pair<ProviderCloseReason, bool>> table {
        // A lost connection ends only the transcript (the dictation goes on).
        { ProviderCloseReason::networkLost(), false },
        { ProviderCloseReason::serverError(1011), true },
        { ProviderCloseReason::serverEndOfStream(), true },
        { ProviderCloseReason::sessionTimeLimitExceeded(), true },
        { ProviderCloseReason::clientRequested(), false },
    };
    for (const auto& [reason, ends] : table) {
        startListening();
        speak(QStringLiteral("the connection is cut mid-dictation"));
        platform.provider->emit(TranscriptionEvent::closed(reason));
        settle();
        EXPECT_EQ(manager.state(), ends ? State::idle : State::listening);
        if (ends) {
            ASSERT_TRUE(manager.error());
            EXPECT_TRUE(manager.error()->startsWith(
                QStringLiteral("Connection to the transcription service was lost. Try again.")));
        } else {
            manager.cancelByUser();
            settle();
        }
    }
    // Only the three reasons marked true keep text, one entry and one file each.
    EXPECT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(recoveryFiles().size(), 3);
    int captured = 0;
    for (const auto& error : crash->errors())
        captured += error.error.typeName == QStringLiteral("is.dumari.velldesk.dictation");
    // One more than the dictations that ended: being reported and being ended are separate
    // matters, and one close that lets the dictation go on is reported too.
    EXPECT_EQ(captured, 4);
}

TEST_F(DictationEngineTest, AudioFailuresAndARejectedSessionKeepTheText)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // The provider refuses the audio, then the microphone goes away.
    startListening();
    speak(QStringLiteral("heard before the refusal"));
    // Set only after the start has succeeded, so the refusal strikes a dictation that is already
    // listening and has words to lose.
    platform.provider->failSendAfter = 0;
    platform.live.yield(tone(0.3f));
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->endsWith(keptSentence())) << manager.error()->toStdString();
    startListening();
    speak(QStringLiteral("heard before the microphone went"));
    // A live stream that finishes with an exception stands for a failing input. The words heard up
    // to then are kept, and the microphone lease must go back even though nobody released the key.
    platform.live.finish(std::make_exception_ptr(std::runtime_error("input device gone")));
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_FALSE(platform.leaseHeld);
    // The service rejects the session mid-dictation.
    startListening();
    speak(QStringLiteral("heard before the sign-out"));
    // Disabling ends a running dictation much like a cancel, with nothing pasted, but the words
    // are kept, unlike after the user's own cancel.
    manager.disable();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_TRUE(platform.inserted.isEmpty());
    // The newest entry comes first, so the expected list runs against the order in which the three
    // dictations took place.
    EXPECT_EQ(historyTexts(),
        (QStringList { QStringLiteral("heard before the sign-out"), QStringLiteral("heard before the microphone went"),
            QStringLiteral("heard before the refusal") }));
    EXPECT_EQ(recoveryFiles().size(), 3);
}

// The expected values fit twice the first argument divided by the second, in milliseconds, plus
// 80, rounded up and held between 150 and 450. For 2048 and 48000 that is 85.3 + 80 = 165.3, so
// 166; for 2048 and 8000 it is 592, cut to 450.
TEST_F(DictationEngineTest, TailWaitTable)
{
    EXPECT_EQ(dictationTailWait(2048, 48000), 166);
    EXPECT_EQ(dictationTailWait(2048, 44100), 173);
    EXPECT_EQ(dictationTailWait(2048, 16000), 336);
    EXPECT_EQ(dictationTailWait(2048, 8000), 450);
    // The edges: a zero in either argument gives the lower bound, so a rate of 0 must not lead to
    // a division. A tiny rate makes the quotient enormous and has to end at the upper bound
    // without overflowing on the way to an integer.
    EXPECT_EQ(dictationTailWait(0, 16000), 150);
    EXPECT_EQ(dictationTailWait(2048, 0), 150);
    EXPECT_EQ(dictationTailWait(2048, 1e-300), 450);
    EXPECT_EQ(dictationTailWait(2048, 1e9), 150);
}

TEST_F(DictationEngineTest, FinalTextCandidatesAndDictionaryReplacements)
{
    using Entries = std::vector<std::pair<QString, QString>>;
    // Matches inside longer words count as well, so "chatgpt" turns into "chatGPT".
    EXPECT_EQ(applyReplacements(
                  QStringLiteral("use gpt and chatgpt"), Entries { { QStringLiteral("gpt"), QStringLiteral("GPT") } }),
        QStringLiteral("use GPT and chatGPT"));
    // The capital S has to survive: an entry with two equal sides leaves the text as it was, also
    // where the case differs.
    EXPECT_EQ(
        applyReplacements(QStringLiteral("Same same"), Entries { { QStringLiteral("same"), QStringLiteral("same") } }),
        QStringLiteral("Same same"));
    // Entries are applied one after another to the result so far: "a b" becomes "bb b", then the
    // second entry turns "bb" into "c". Their order therefore matters.
    EXPECT_EQ(
        applyReplacements(QStringLiteral("a b"),
            Entries { { QStringLiteral("a"), QStringLiteral("bb") }, { QStringLiteral("bb"), QStringLiteral("c") } }),
        QStringLiteral("c b"));

    signIn();
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    struct Case {
        const char* provider;
        const char* live;
        const char* expected;
    };
    // The live words win when they continue the provider's text, as "how" does here, or when the
    // provider has none. If they differ only in case and spacing, or stop earlier, the provider's
    // version is pasted.
    for (const Case& c : { Case { "hello world", "hello world how", "hello world how" },
             Case { "hello world", "Hello  world", "hello world" }, Case { "hello world", "hello", "hello world" },
             Case { "", "only live", "only live" } }) {
        SCOPED_TRACE(c.live);
        startListening();
        speak(QString::fromUtf8(c.live));
        // With an empty provider text no segment is set at all, which leaves the live words as the
        // only source.
        if (*c.provider) {
            LiveTranscriptSegment segment;
            segment.text = c.provider;
            platform.provider->segments = { segment };
        }
        release();
        ASSERT_FALSE(platform.inserted.isEmpty());
        // Taking the entry out empties the list again, so the check above it can notice a later
        // case that pastes nothing.
        EXPECT_EQ(platform.inserted.takeLast(), QString::fromUtf8(c.expected));
    }
}

TEST_F(DictationEngineTest, CleanupFailuresKeepTheDictatedText)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // Each case pairs a scripted stream with the description that the crash report must contain.
    // The user sees a different message, one that ends with the sentence about the kept text.
    struct Case {
        const char* name;
        std::vector<DictationCleanupStreamEvent> events;
        const char* description;
    };
    const std::vector<Case> cases {
        { "no done", { token("A") }, "Dictation cleanup stream ended before completion." },
        { "blank done", { cleanupDone("   ") }, "Dictation cleanup did not return text." },
        { "error event", { DictationCleanupStreamEvent::Error { "rate_limit", "slow down" } },
            "rate_limit: slow down" },
    };
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->scriptedCleanup = c.events;
        startListening();
        speak(QStringLiteral("raw words"));
        release();
        EXPECT_TRUE(platform.inserted.isEmpty());
        EXPECT_EQ(manager.state(), State::idle);
        // History and files are never cleared between the cases, so each failure must add exactly
        // one of both.
        ++kept;
        EXPECT_EQ(history.entries().size(), static_cast<std::size_t>(kept));
        EXPECT_EQ(recoveryFiles().size(), kept);
        ASSERT_TRUE(manager.error());
        EXPECT_TRUE(manager.error()->endsWith(keptSentence())) << manager.error()->toStdString();
        bool reported = false;
        for (const auto& error : crash->errors())
            reported = reported || error.error.description.contains(QString::fromUtf8(c.description));
        EXPECT_TRUE(reported);
    }
    QFile file(dir.path() + QStringLiteral("/VellDesk/DictationRecovery/") + recoveryFiles().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the dictated words and nothing else, without a heading or a line break at the
    // end.
    EXPECT_EQ(file.readAll(), QByteArray("raw words"));
}

TEST_F(DictationEngineTest, CancelDuringCleanupEndsSilentlyAndQuitKeepsTheText)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    backend->scriptedCleanup = { token("partial") };
    // Leaves the clean-up stream open after its token, so the dictation stays in processing and
    // the cancel meets a request that is still running.
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("first"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    EXPECT_EQ(manager.cleanupPreview(), QStringLiteral("partial"));
    manager.cancelByUser();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_FALSE(manager.error());
    EXPECT_TRUE(history.entries().empty());
    // The cancelled clean-up lets go of its request at once: a late answer
    // finds nobody reading.
    EXPECT_TRUE(backend->cleanup.isTerminated());
    // The result of yield() shows that the reader is gone, and the empty paste list after it shows
    // that the late text had no effect.
    EXPECT_EQ(backend->cleanup.yield(cleanupDone("late")), YieldResult::terminated);
    settle();
    EXPECT_TRUE(platform.inserted.isEmpty());

    // Quitting during the clean-up keeps the words, at once.
    startListening();
    speak(QStringLiteral("second"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    // No settle() stands between this call and the checks: the words must be in the history and on
    // disk by the time it returns, since a quitting program may not run another task.
    manager.preserveForQuit();
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("second") });
    EXPECT_EQ(recoveryFiles().size(), 1);

    // A recording starting mid-dictation keeps the live words too.
    manager.cancelByUser();
    settle();
    startListening();
    speak(QStringLiteral("third"));
    // Differs from cancelByUser(), which drops the text: this cancel doesn't come from the user,
    // so the words go to the history.
    manager.cancelDictation();
    settle();
    EXPECT_EQ(historyTexts().count(QStringLiteral("third")), 1);
}

TEST_F(DictationEngineTest, StartFailuresAndRefusals)
{
    // Not signed in.
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    EXPECT_EQ(manager.state(), State::idle);

    // A session of another model.
    backend->model = "nova-2";
    signIn();
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_FALSE(platform.leaseHeld);
    EXPECT_TRUE(manager.error());

    platform.microphoneAuthorised = false;
    manager.handsFreeToggle();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->startsWith(QStringLiteral("Microphone permission denied:")));
    // Counts all starts so far: three attempts took one lease between them.
    EXPECT_EQ(platform.leasesAcquired, 1);
    // The refused hands-free start leaves the key to push-to-talk again.
    EXPECT_FALSE(manager.isHandsFree());
    EXPECT_FALSE(hotkeys.isHandsFreeModeActive());
    platform.microphoneAuthorised = true;

    gateOpen = false;
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    // The state is idle after any failed start, so the breadcrumb is what proves that the closed
    // gate was the cause.
    bool denied = false;
    for (const auto& crumb : crash->breadcrumbs(QStringLiteral("dictation.session")))
        denied = denied || crumb.message == QStringLiteral("external dictation denied");
    EXPECT_TRUE(denied);
}

TEST_F(DictationEngineTest, InsertionFailureWritesARecoveryFileAndAHistoryEntry)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    // Everything up to the paste succeeds and only the insertion throws. The words must then end
    // up in both the recovery file and the history, while the message names the cause.
    platform.insertError = std::make_exception_ptr(TextInsertionError(TextInsertionErrorKind::modifierStuck));
    startListening();
    speak(QStringLiteral("stuck"));
    release();
    EXPECT_EQ(recoveryFiles().size(), 1);
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("stuck") });
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->startsWith(QStringLiteral("Keyboard modifier keys were still pressed.")));
}

TEST_F(DictationEngineTest, TranslationFallsBackToEnglishAndKeepsTextOnFailure)
{
    // Stored before the second manager is built, as the fixture's own manager already exists by
    // now. A stored code that can't be used gives English instead of an empty choice.
    defaults.setValue(QStringLiteral("dictationTranslationTargetLanguage"), QStringLiteral("sv"));
    DictationManager translating { platform, hotkeys, appSettings, language, clock };
    EXPECT_EQ(translating.translationLanguageStore().selectedLanguageCode(), QStringLiteral("en"));
    // The lookup ignores case and surrounding white space, so " JA\n" finds the entry for "ja".
    EXPECT_EQ(
        TranslationLanguageCatalog::entry(QStringLiteral(" JA\n"))->displayName(), QStringLiteral("Japanese (日本語)"));
    // Both interface languages name each language alike.
    for (const auto interface : { SupportedLanguage::english, SupportedLanguage::russian }) {
        const InterfaceLanguage shownIn(interface);
        for (const auto& [code, shown] : { std::pair { "ja", "Japanese (日本語)" },
                 std::pair { "ru", "Russian (Русский)" }, std::pair { "en", "English" } })
            EXPECT_EQ(
                TranslationLanguageCatalog::entry(QString::fromLatin1(code))->displayName(), QString::fromUtf8(shown));
    }
    EXPECT_EQ(TranslationLanguageCatalog::all().size(), 17u);

    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // The capital code is accepted here too, and the request below carries it as "de". That
    // request joins the text, the code and the English name with bars.
    manager.translationLanguageStore().selectLanguage(QStringLiteral("DE"), appSettings);
    startListening(Mode::translation);
    speak(QStringLiteral("guten"));
    release();
    EXPECT_EQ(backend->translations, QStringList { QStringLiteral("guten|de|German") });
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("translated") });

    backend->translateError = std::make_exception_ptr(std::runtime_error("service down"));
    startListening(Mode::translation);
    speak(QStringLiteral("lost?"));
    release();
    // The one paste is still the earlier successful translation. The failed one adds none, neither
    // the translation nor the original words.
    EXPECT_EQ(platform.inserted.size(), 1);
    EXPECT_EQ(historyTexts().count(QStringLiteral("lost?")), 1);

    // A blank translation is a failure too: nothing pasted, the words kept.
    backend->translateError = nullptr;
    backend->translated = QStringLiteral(" \n");
    startListening(Mode::translation);
    speak(QStringLiteral("into nothing"));
    release();
    EXPECT_EQ(platform.inserted.size(), 1);
    EXPECT_EQ(historyTexts().count(QStringLiteral("into nothing")), 1);
    // One file for each of the two failures; the successful translation left none.
    EXPECT_EQ(recoveryFiles().size(), 2);
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->endsWith(keptSentence()));
}

TEST_F(DictationEngineTest, AskAnythingStreamsTheAnswer)
{
    signIn();
    int presented = 0;
    // Counts the signal, so the check after the release shows that the answer view is asked for
    // once, before any token has arrived.
    QObject::connect(&manager, &DictationManager::askAnythingPresented, [&presented] { ++presented; });
    startListening(Mode::askAnything);
    speak(QStringLiteral("what time is it"));
    release();
    EXPECT_EQ(presented, 1);
    EXPECT_TRUE(manager.isAskAnythingStreaming());
    EXPECT_EQ(backend->questions, QStringList { QStringLiteral("what time is it") });
    backend->answer.yield(CompanionStreamEvent::Token { "Noon" });
    settle();
    EXPECT_EQ(manager.askAnythingAnswer(), QStringLiteral("Noon"));
    backend->answer.yield(CompanionStreamEvent::Done {});
    settle();
    // The answer's request is let go of once it is done.
    EXPECT_TRUE(backend->answer.isTerminated());
    EXPECT_FALSE(manager.isAskAnythingStreaming());
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_TRUE(platform.inserted.isEmpty());

    // An error before any token shows its sentence as the answer; after a
    // token the partial answer stays and only the error gets the sentence.
    for (const bool afterToken : { false, true }) {
        SCOPED_TRACE(afterToken ? "after a token" : "before any token");
        startListening(Mode::askAnything);
        speak(QStringLiteral("and tomorrow"));
        release();
        if (afterToken)
            backend->answer.yield(CompanionStreamEvent::Token { "Part" });
        backend->answer.yield(CompanionStreamEvent::Error { "overloaded", "try later" });
        settle();
        EXPECT_EQ(manager.state(), State::idle);
        EXPECT_FALSE(manager.isAskAnythingStreaming());
        ASSERT_TRUE(manager.error());
        EXPECT_TRUE(manager.error()->contains(QStringLiteral("overloaded: try later")))
            << manager.error()->toStdString();
        // Without a token the error's sentence fills the empty answer; with one, the text already
        // shown must not be overwritten.
        EXPECT_EQ(manager.askAnythingAnswer(), afterToken ? QStringLiteral("Part") : *manager.error());
    }
    // Each failure is reported once under its context (whose value the gateway scrubs).
    int reported = 0;
    for (const auto& error : crash->errors())
        reported += error.error.typeName == QStringLiteral("is.dumari.velldesk.dictation.ask")
            && error.scope.extras.contains(QStringLiteral("context"));
    EXPECT_EQ(reported, 2);
    EXPECT_TRUE(historyTexts().isEmpty()) << "nothing of a question goes to the history";
}

TEST_F(DictationEngineTest, SettingsDefaultsAndPrefetchRefreshes)
{
    EXPECT_EQ(manager.hotkeyChoice(), QStringLiteral("right_command"));
    EXPECT_EQ(manager.preferences().cleanupLevel(), QStringLiteral("light"));
    EXPECT_TRUE(manager.preferences().contextAwareFormattingEnabled());
    EXPECT_TRUE(manager.isFeatureEnabled());
    // Reading a default must not store it, so a level the user chose can still be told from one
    // never set.
    EXPECT_FALSE(defaults.hasStoredObject(QStringLiteral("dictationCleanupLevel")));

    // An older on/off setting still counts: with false stored and no level chosen, the level
    // becomes "none" instead of the usual "light".
    defaults.setValue(QStringLiteral("dictationAICleanup"), false);
    DictationManager legacy { platform, hotkeys, appSettings, language, clock };
    EXPECT_EQ(legacy.preferences().cleanupLevel(), QStringLiteral("none"));

    signIn();
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(manager.hasPrefetchRefresh());
    // The periodic refresh ends after 15 rounds.
    for (int i = 0; i < 16; ++i)
        advance(20s);
    int refreshed = 0;
    for (const auto& crumb : crash->breadcrumbs(QStringLiteral("dictation.session")))
        refreshed += crumb.message == QStringLiteral("realtime config prefetch refreshed");
    EXPECT_EQ(refreshed, 15);
    manager.disable();
    settle();
    EXPECT_FALSE(manager.isEnabled());
}

// Signing out and in again, or a dictation, stops the refresh loop it had:
// one loop refreshes afterwards, and none sleeps on once disabled.
TEST_F(DictationEngineTest, EachRestartOfThePrefetchRefreshEndsThePreviousLoop)
{
    auto refreshes = [this] {
        int count = 0;
        for (const auto& crumb : crash->breadcrumbs(QStringLiteral("dictation.session")))
            count += crumb.message == QStringLiteral("realtime config prefetch refreshed");
        return count;
    };
    signIn();
    manager.disable();
    settle();
    // No sleeper is left on the clock, so the loop was really ended and isn't just waiting to
    // notice it at its next round.
    EXPECT_EQ(clock.pendingCount(), 0u);
    signIn();
    advance(20s);
    // One step of 20 s gives one refresh per running loop; a leftover loop from the first sign-in
    // would make it 2.
    EXPECT_EQ(refreshes(), 1);

    startListening();
    speak(QStringLiteral("hello"));
    release();
    ASSERT_EQ(manager.state(), DictationEngine::State::idle);
    // The history of breadcrumbs goes on growing, so the second half compares against this
    // baseline instead of a fixed number.
    const int before = refreshes();
    advance(20s);
    EXPECT_EQ(refreshes() - before, 1);
}

// The vault's mint reaches the service with the vault's token: a prefetch
// that signing out abandons is cancelled on its way, not left to finish.
TEST_F(DictationEngineTest, SigningOutCancelsThePrefetchOnItsWay)
{
    // Closed before signing in, so that the prefetch it starts is still waiting when disable() is
    // called. The token stored by the backend then shows whether the cancel got through to the
    // mint itself.
    backend->mintGate.close();
    signIn();
    ASSERT_EQ(backend->mintTokens.size(), 1u);
    EXPECT_FALSE(backend->mintTokens[0].isCancelled());
    manager.disable();
    settle();
    EXPECT_TRUE(backend->mintTokens[0].isCancelled());
    // Opens the gate again so that a mint still waiting behind it can end within the test.
    backend->mintGate.open();
    settle();
}

TEST(DictationStartupAudioBufferTest, LimitAndOrder)
{
    DictationStartupAudioBuffer buffer;
    auto hold = [&buffer](int size) { return awaitTask(buffer.append(QByteArray(size, 'x'))); };
    // Two halves fill the buffer to exactly 960,000 bytes, which is still allowed. The single byte
    // after that is refused, and the error names the total it would have reached, 960,001.
    hold(480000);
    const auto full = hold(480000);
    EXPECT_EQ(std::get<DictationStartupAudioBuffer::Buffered>(full).bytes, 960000);
    try {
        hold(1);
        ADD_FAILURE() << "no error";
    } catch (const DictationStartupAudioBufferError& error) {
        EXPECT_EQ(error, DictationStartupAudioBufferError(960001, 960000));
        EXPECT_EQ(error.localizedDescription(),
            QStringLiteral("Dictation startup audio buffer exceeded 960000 bytes (received 960001)."));
    }
    // The refused byte isn't counted and the audio held before it stays.
    EXPECT_EQ(buffer.bufferedBytes(), 960000);

    DictationStartupAudioBuffer ordered;
    for (char c : { 'a', 'b', 'c' })
        awaitTask(ordered.append(QByteArray(1, c)));
    auto provider = std::make_shared<FakeProvider>();
    // Attaching a provider flushes what is held, in order, and from then on a new chunk is passed
    // straight on: "d" is reported as sent, not buffered, and arrives fourth.
    auto flushed = awaitTask(ordered.attachProvider(provider));
    EXPECT_EQ(flushed.chunks, 3);
    auto sent = awaitTask(ordered.append(QByteArray(1, 'd')));
    EXPECT_TRUE(std::holds_alternative<DictationStartupAudioBuffer::Sent>(sent));
    ASSERT_EQ(provider->sent.size(), 4u);
    EXPECT_EQ(provider->sent[3], QByteArray("d"));

    DictationStartupAudioBuffer failing;
    for (char c : { 'a', 'b' })
        awaitTask(failing.append(QByteArray(1, c)));
    auto refusing = std::make_shared<FakeProvider>();
    // Lets the first chunk through and refuses the second, so the flush fails halfway. The buffer
    // must not keep the refusing provider, and a later chunk is held again instead of being sent
    // to it.
    refusing->failSendAfter = 1;
    EXPECT_ANY_THROW(awaitTask(failing.attachProvider(refusing)));
    EXPECT_FALSE(failing.hasProvider());
    EXPECT_TRUE(
        std::holds_alternative<DictationStartupAudioBuffer::Buffered>(awaitTask(failing.append(QByteArray(1, 'z')))));
}
