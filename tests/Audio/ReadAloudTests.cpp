/*
 * Follows spoken answers from text chunks to the speech engine, using hand-driven fakes and a
 * virtual clock so that a wait ends when the test decides. SentenceSegmenter turns chunks into
 * sentences, ReadAloudController speaks them one after another through a TTSProvider, and
 * VoiceTurnController lets text through according to turn number and state. SpeechTTSProvider is
 * tested on its own against a scripted engine. Waiting coroutines may resume through the event
 * loop, so tests usually call settle() between ending an utterance and checking its result.
 */
#include "Audio/ReadAloudController.h"
#include "Audio/SentenceSegmenter.h"
#include "Audio/SpeechTTSProvider.h"
#include "Audio/VoiceTurnController.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/VirtualClock.h"
#include "support/AwaitTask.h"

#include <QCoroTask>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vell;
using namespace std::chrono_literals;

namespace {

// A speech engine the test drives: it records what it is asked and reports
// only the states the test emits.
class ScriptedSynthesizer final : public SpeechSynthesizer {
public:
    struct Said {
        QString text;
        QString language;
    };
    void say(const QString& text, const QString& languageCode, double) override
    {
        said.push_back({ text, languageCode });
    }
    // Only counts the call and reports no state, so a provider under test must release its caller
    // without waiting for the engine to confirm.
    void stop() override { ++stops; }
    State state() const override { return current; }
    void report(State state)
    {
        // Set before the signal goes out, so a slot that reads state() sees the same value as its
        // argument.
        current = state;
        Q_EMIT stateChanged(state);
    }
    std::vector<Said> said;
    int stops = 0;
    State current = State::ready;
};

// A provider whose utterances finish when the test says so.
class ManualProvider final : public TTSProvider {
public:
    // The text is recorded before the first suspension, so a test can see it as soon as speak()
    // has been called. No value is ever sent on the stream; next() returns when finishCurrent()
    // ends it.
    QCoro::Task<void> speak(QString text) override
    {
        spoken.push_back(text);
        auto [stream, continuation] = makeStream<int>();
        m_pending = continuation;
        co_await stream.next();
    }
    void stop() override
    {
        ++stops;
        finishCurrent();
    }
    // The exchange empties m_pending before finish() runs. If the resumed caller starts another
    // speak() at once, its new continuation is not overwritten, and a repeated call cannot end the
    // same utterance twice.
    void finishCurrent() { std::exchange(m_pending, {}).finish(); }
    QStringList spoken;
    int stops = 0;

private:
    AsyncStreamContinuation<int> m_pending;
};

// Runs a task that is started now and finished later: true once it is done.
struct Tracked {
    // Shared with the running coroutine, because several tests throw the Tracked away while its
    // task is still pending.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

Tracked track(QCoro::Task<void> task)
{
    Tracked tracked;
    // The lambda captures nothing and takes its data as parameters, which are kept in the
    // coroutine frame. Captures would live in the temporary lambda object, which is gone once this
    // statement ends, while the coroutine may still be suspended.
    [](QCoro::Task<void> t, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await std::move(t);
        *done = true;
    }(std::move(task), tracked.done);
    return tracked;
}

void settle()
{
    // Runs the queued events, so coroutines that are ready to go on do so before the next check.
    VirtualClock::drainEvents();
}

} // namespace

TEST(SentenceSegmenter, CutsAtSentenceEndsOnly)
{
    // The end is the index just past the mark: 5 for "Done." with its full stop at index 4. A full
    // stop counts when whitespace follows, so "2.5" and "e.g" do not split, and one at the very
    // end stays undecided because the next chunk may bring more digits. The other marks need
    // nothing after them, which is why "Really?!" already ends at 7, between its two marks.
    const struct {
        const char16_t* text;
        std::optional<qsizetype> end;
    } table[] = {
        { u"Done. Next", 5 },
        { u"Version 2.5 is out", std::nullopt },
        { u"e.g here", std::nullopt },
        { u"Price: 3.", std::nullopt },
        { u"Wait\u2026 more", 5 },
        { u"\u4f60\u597d\u3002\u518d\u89c1", 3 },
        { u"Really?!", 7 },
        { u"line\nnext", 5 },
        { u"Wow\uFF01", 4 },
    };
    for (const auto& row : table)
        EXPECT_EQ(SentenceSegmenter::sentenceEnd(QString::fromUtf16(row.text)), row.end)
            << QString::fromUtf16(row.text).toStdString();

    SentenceSegmenter segmenter;
    EXPECT_TRUE(segmenter.append("Hello wor").isEmpty());
    // The sentence is joined across two chunks. The space after it is trimmed, so the later flush
    // gives "How are" with no leading blank.
    EXPECT_EQ(segmenter.append("ld. How are"), QStringList { "Hello world." });
    EXPECT_EQ(segmenter.flush(), "How are");
    EXPECT_EQ(segmenter.append("Price: 3."), QStringList {});
    // The space settles the full stop held back from the previous chunk, and only now is the
    // sentence released.
    EXPECT_EQ(segmenter.append(" Next"), QStringList { "Price: 3." });
    EXPECT_EQ(segmenter.flush(), "Next");
    // Line breaks end sentences, but pieces that are blank after trimming are dropped, and flush()
    // then reports nothing rather than an empty string.
    EXPECT_TRUE(segmenter.append("  \n \n  ").isEmpty());
    EXPECT_EQ(segmenter.flush(), std::nullopt);
}

TEST(SpeechTTSProvider, PicksRussianForCyrillicText)
{
    // The letters are counted by script: 6 Cyrillic against 5 Latin here, 3 against 5 in the next
    // line, and 3 against 3 in the tie.
    EXPECT_EQ(SpeechTTSProvider::languageCode(QString::fromUtf8("Привет, world"), "en-US"), "ru-RU");
    EXPECT_EQ(SpeechTTSProvider::languageCode(QString::fromUtf8("Hello мир"), "en-US"), "en-US");
    EXPECT_EQ(SpeechTTSProvider::languageCode(QString::fromUtf8("abc где"), "en-US"), "ru-RU")
        << "a tie goes to Russian";
    // With no letters to count, the configured language stands.
    EXPECT_EQ(SpeechTTSProvider::languageCode("1234", "de-DE"), "de-DE");
}

TEST(SpeechTTSProvider, AStaleFinishNeverReleasesTheNextUtterance)
{
    VirtualClock clock;
    // The provider owns the engine; this raw pointer is for driving it and is valid only while the
    // provider lives. The clock is declared first so that it outlives the provider.
    auto* engine = new ScriptedSynthesizer;
    SpeechTTSProvider provider(std::unique_ptr<SpeechSynthesizer>(engine), "en-US", 0, clock);

    const auto first = track(provider.speak("One."));
    engine->report(SpeechSynthesizer::State::speaking);
    const auto second = track(provider.speak(QString::fromUtf8("Два.")));
    settle();
    EXPECT_TRUE(*first.done) << "a new utterance releases the one it replaces";
    EXPECT_FALSE(*second.done);
    ASSERT_EQ(engine->said.size(), 2u);
    EXPECT_EQ(engine->said[1].language, "ru-RU");

    // A ready state ends an utterance only after that utterance has been reported as speaking.
    // "Два." has not started yet, so this ready leaves it waiting, while the speaking and ready
    // pair below releases it.
    engine->report(SpeechSynthesizer::State::ready); // the end of "One."
    settle();
    EXPECT_FALSE(*second.done) << "the replaced utterance's end is not this one's";
    engine->report(SpeechSynthesizer::State::speaking);
    engine->report(SpeechSynthesizer::State::ready);
    settle();
    EXPECT_TRUE(*second.done);

    const auto third = track(provider.speak("Three."));
    engine->report(SpeechSynthesizer::State::speaking);
    provider.stop();
    settle();
    EXPECT_TRUE(*third.done);
    provider.stop(); // nothing speaking: resumes no one
    EXPECT_EQ(engine->stops, 2);
}

TEST(SpeechTTSProvider, AnEngineThatNeverStartsOrFailsReleasesTheCaller)
{
    VirtualClock clock;
    auto* engine = new ScriptedSynthesizer;
    SpeechTTSProvider provider(std::unique_ptr<SpeechSynthesizer>(engine), "en-US", 0, clock);

    const auto silent = track(provider.speak("Nobody hears this."));
    // Stops 1 ms short to show that the wait ends exactly at the timeout. No settle() follows
    // either advance, so moving the clock must itself resume the caller.
    clock.advance(SpeechTTSProvider::startTimeout - 1ms);
    EXPECT_FALSE(*silent.done);
    clock.advance(1ms);
    EXPECT_TRUE(*silent.done);

    const auto failing = track(provider.speak("Broken."));
    // The error arrives before any speaking report and must still release the caller.
    engine->report(SpeechSynthesizer::State::error);
    settle();
    EXPECT_TRUE(*failing.done);

    // Once started, an utterance may run longer than the start timeout.
    engine->current = SpeechSynthesizer::State::ready; // the engine came back
    // The recovery above sets the field directly, so no signal announces it and the provider can
    // learn of it only by asking state().
    const auto longOne = track(provider.speak("A long paragraph."));
    engine->report(SpeechSynthesizer::State::speaking);
    // The speaking report has to disarm the start timeout, or this jump would release the caller
    // in mid-utterance.
    clock.advance(SpeechTTSProvider::startTimeout * 3);
    EXPECT_FALSE(*longOne.done);
    engine->report(SpeechSynthesizer::State::ready);
    settle();
    EXPECT_TRUE(*longOne.done);
}

TEST(ReadAloudController, SpeaksCompleteSentencesInOrderAndTheRestOnFinish)
{
    auto provider = std::make_shared<ManualProvider>();
    ReadAloudController controller(provider);
    const auto first = track(controller.feed("Hello wor"));
    EXPECT_TRUE(*first.done);
    EXPECT_TRUE(provider->spoken.isEmpty());

    // This chunk completes two sentences, but feed() waits for each utterance before starting the
    // next, so only the first is spoken so far.
    const auto second = track(controller.feed("ld. How are you? Fine"));
    EXPECT_EQ(provider->spoken, QStringList { "Hello world." });
    provider->finishCurrent();
    settle();
    EXPECT_EQ(provider->spoken, (QStringList { "Hello world.", "How are you?" }));
    provider->finishCurrent();
    settle();
    // The feed is done once its last complete sentence has been spoken, even though "Fine" is
    // still held for finish().
    EXPECT_TRUE(*second.done);

    const auto rest = track(controller.finish());
    EXPECT_EQ(provider->spoken.last(), "Fine");
    provider->finishCurrent();
    settle();
    EXPECT_TRUE(*rest.done);
}

TEST(ReadAloudController, CancelStopsAtOnceAndResetRevives)
{
    auto provider = std::make_shared<ManualProvider>();
    ReadAloudController controller(provider);
    const auto feeding = track(controller.feed("One. Two. Three. "));
    // The feed is suspended inside "One." here. Cancelling ends that utterance, and the resumed
    // feed must notice the cancel before it takes "Two.".
    controller.cancel();
    settle();
    EXPECT_TRUE(*feeding.done);
    EXPECT_EQ(provider->spoken, QStringList { "One." }) << "no sentence after the cancel";

    track(controller.feed("Ignored. "));
    track(controller.finish());
    EXPECT_EQ(provider->spoken.size(), 1);

    controller.reset();
    const auto again = track(controller.feed("Again. "));
    // Text fed while cancelled must not be kept: otherwise "Ignored." would be spoken first and
    // would be the last entry here.
    EXPECT_EQ(provider->spoken.last(), "Again.");
    provider->finishCurrent();
    settle();
    EXPECT_TRUE(*again.done);
}

TEST(ReadAloudController, AFeedInterruptedByCancelAndResetDoesNotSpeakItsOldSentences)
{
    auto provider = std::make_shared<ManualProvider>();
    ReadAloudController controller(provider);
    const auto old = track(controller.feed("Old one. Old two. "));
    controller.cancel();
    // When the old feed resumes, the cancelled state has already been cleared, so checking that
    // state alone would let it speak "Old two.". A feed must be able to tell that it belongs to an
    // earlier answer.
    controller.reset(); // the next answer begins before the old feed resumes
    const auto fresh = track(controller.feed("New. "));
    settle();
    EXPECT_TRUE(*old.done);
    EXPECT_EQ(provider->spoken, (QStringList { "Old one.", "New." }));
    provider->finishCurrent();
    settle();
    EXPECT_TRUE(*fresh.done);
}

// Stacks a turn controller on a real read-aloud controller and a manual provider. Member order
// matters: the reports are declared before the controller whose signals append to them, and the
// connection comes after it.
class VoiceTurnTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualProvider> m_provider = std::make_shared<ManualProvider>();
    std::shared_ptr<ReadAloudController> m_readAloud = std::make_shared<ReadAloudController>(m_provider);
    std::vector<VoiceTurnState> m_reports;
    VoiceTurnController m_turns { m_readAloud };
    QMetaObject::Connection m_reporting = QObject::connect(
        &m_turns, &VoiceTurnController::stateChanged, [this](VoiceTurnState state) { m_reports.push_back(state); });

    // Runs beginListening() to completion and returns the new turn's number, which the other calls
    // must present to have an effect.
    std::uint64_t listen() { return test::awaitTask(m_turns.beginListening()); }
};

TEST_F(VoiceTurnTest, AFullTurnReportsEachStateOnce)
{
    const auto turn = listen();
    EXPECT_EQ(turn, 1u);
    EXPECT_FALSE(m_turns.beginThinking(turn + 1)) << "an old or unknown turn changes nothing";
    track(m_turns.speak("Ignored while listening. ", turn));
    EXPECT_TRUE(m_provider->spoken.isEmpty());
    EXPECT_TRUE(m_turns.beginThinking(turn));

    track(m_turns.speak("Sure. ", turn));
    // "Here " has no sentence end, so it stays buffered until finishTurn() flushes it.
    track(m_turns.speak("Here ", turn));
    EXPECT_EQ(m_provider->spoken, QStringList { "Sure." });
    m_provider->finishCurrent();
    settle();
    // The turn stays in speaking while the flushed rest is heard and goes idle only after the
    // provider finishes.
    const auto finishing = track(m_turns.finishTurn(turn));
    EXPECT_EQ(m_provider->spoken.last(), "Here");
    EXPECT_EQ(m_turns.state(), VoiceTurnState::speaking);
    m_provider->finishCurrent();
    settle();
    EXPECT_TRUE(*finishing.done);
    // Three speak calls were made, but the one while listening was ignored and the second accepted
    // one found the state already set, so speaking is reported once.
    EXPECT_EQ(m_reports,
        (std::vector {
            VoiceTurnState::listening, VoiceTurnState::thinking, VoiceTurnState::speaking, VoiceTurnState::idle }));

    m_reports.clear();
    track(m_turns.finishTurn(turn));
    track(m_turns.cancel(turn));
    EXPECT_TRUE(m_reports.empty()) << "from idle nothing is reported";
    EXPECT_TRUE(m_readAloud->isCancelled()) << "but cancel still silences read-aloud";
}

TEST_F(VoiceTurnTest, ListeningWhileSpeakingInterruptsAndTheOldFinishLeavesTheNewTurnAlone)
{
    const auto turn = listen();
    m_turns.beginThinking(turn);
    // With no sentence end, nothing reaches the provider until finishTurn() below flushes the
    // whole text.
    track(m_turns.speak("The rest of an answer", turn));
    const auto finishing = track(m_turns.finishTurn(turn));
    // Taken after the setup, so stops made by the first listen() cannot satisfy the check below.
    const int stopsBefore = m_provider->stops;

    m_reports.clear();
    const auto next = listen();
    // The old finishTurn() resumes here, its utterance having been ended by the new turn. It must
    // compare its turn number before going idle.
    settle();
    EXPECT_EQ(next, turn + 1);
    EXPECT_GT(m_provider->stops, stopsBefore) << "speech stops at once";
    EXPECT_EQ(m_provider->spoken, QStringList { "The rest of an answer" });
    EXPECT_TRUE(*finishing.done);
    EXPECT_EQ(m_turns.state(), VoiceTurnState::listening) << "the old turn's finish does not end the new one";
    EXPECT_EQ(m_reports, std::vector { VoiceTurnState::listening });

    m_reports.clear();
    // The number advances even when the state does not change, so calls that carry the previous
    // number become stale.
    EXPECT_EQ(listen(), next + 1);
    EXPECT_TRUE(m_reports.empty()) << "from listening a new turn starts without a report";
}
