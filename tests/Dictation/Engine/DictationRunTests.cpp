/*
 * Drives whole dictations through a fake platform, backend and clock, and checks the states they
 * pass and what remains after the manager is destroyed. The first test records each state change
 * of the fixture's manager and compares the path with the expected one and with DictationRun's
 * transition rule. The second builds a manager of its own per case, parks it in a wait, destroys
 * it, then ends the wait. Gates and streams left open or closed decide where a dictation stops, so
 * a case has to undo what would hold up the next.
 */
#include "Dictation/DictationEngineSupport.h"
#include "Dictation/Engine/DictationRun.h"

#include <functional>
#include <memory>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;
using State = DictationEngine::State;
using Mode = DictationManager::Mode;

namespace {

// Joins the states with " > " so that a failed comparison prints both whole paths instead of two
// vectors. An empty list gives an empty string.
std::string names(const std::vector<State>& states)
{
    std::string text;
    for (const State state : states)
        text += (text.empty() ? "" : " > ") + stateName(state).toStdString();
    return text;
}

} // namespace

// Each way a dictation ends passes the states in the order they stand in,
// one move at a time, and comes back to idle.
TEST_F(DictationEngineTest, EachEndGoesThroughTheStatesInTheirOrder)
{
    signIn();
    using I = State;
    // The expected states include the idle the manager starts from, because the recording is
    // seeded with the current state before drive runs.
    struct Case {
        const char* name;
        std::function<void()> drive;
        std::vector<State> states;
    };
    const std::vector<Case> cases {
        { "pasted",
            [this] {
                backend->scriptedCleanup = { cleanupDone("Hello.") };
                startListening();
                speak(QStringLiteral("hello"));
                release();
            },
            { I::idle, I::connecting, I::listening, I::processing, I::inserting, I::idle } },
        { "translated",
            [this] {
                startListening(Mode::translation);
                speak(QStringLiteral("hello"));
                release();
            },
            { I::idle, I::connecting, I::listening, I::processing, I::inserting, I::idle } },
        { "nothing heard",
            [this] {
                // Nothing is spoken before the release, so processing has no text to insert and
                // goes straight back to idle.
                startListening();
                release();
            },
            { I::idle, I::connecting, I::listening, I::processing, I::idle } },
        { "asked",
            [this] {
                startListening(Mode::askAnything);
                speak(QStringLiteral("what time is it"));
                release();
                // The answer stream has to report its end before the run can return to idle.
                // Inserting is absent from the path, unlike in the dictated cases.
                backend->answer.yield(CompanionStreamEvent::Done {});
                settle();
            },
            { I::idle, I::connecting, I::listening, I::processing, I::idle } },
        { "cancelled while listening",
            [this] {
                startListening();
                manager.hotkeyCancelled();
                settle();
            },
            { I::idle, I::connecting, I::listening, I::idle } },
        { "cancelled while connecting",
            [this] {
                // With the lease gate closed the dictation stays in connecting, which gives the
                // cancel a moment to arrive there.
                platform.leaseGate.close();
                manager.hotkeyStart(Mode::dictation, false);
                settle();
                manager.hotkeyCancelled();
                settle();
                // Opening the gate after the cancel lets the held wait return while states are
                // still being recorded. A late move to listening would show up as an extra state.
                platform.leaseGate.open();
                settle();
            },
            { I::idle, I::connecting, I::idle } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Context object of the connection below: it dies with the iteration and takes the
        // connection along, so the lambda's reference to this round's list is not used in the next
        // one.
        QObject scope;
        // Each case relies on the one before it having ended in idle, as the same manager serves
        // them all.
        std::vector<State> seen { manager.state() };
        // The signal may come without a new state, so a repeat of the last one is dropped.
        // Otherwise idle followed by idle would be recorded and then fail the transition check.
        QObject::connect(&manager, &DictationEngine::changed, &scope, [this, &seen] {
            if (seen.back() != manager.state())
                seen.push_back(manager.state());
        });
        test.drive();
        EXPECT_EQ(names(seen), names(test.states));
        // Starts at 1 to look at neighbouring pairs: the six states of a pasted run give five
        // moves to check.
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_TRUE(DictationRun::allowedTransition(seen[i - 1], seen[i]))
                << stateName(seen[i - 1]).toStdString() << " > " << stateName(seen[i]).toStdString();
    }
    // No state is skipped on the way, and none but idle is gone back to.
    for (const auto& [from, to] : std::vector<std::pair<State, State>> { { I::idle, I::listening },
             { I::connecting, I::processing }, { I::listening, I::inserting }, { I::inserting, I::processing },
             { I::processing, I::listening }, { I::idle, I::idle } })
        EXPECT_FALSE(DictationRun::allowedTransition(from, to))
            << stateName(from).toStdString() << " > " << stateName(to).toStdString();
}

// A manager destroyed while its dictation waits (signing out of a closing
// window, the application quitting) leaves nothing to resume it: what the
// wait returns afterwards pastes nothing and touches nothing of it.
TEST_F(DictationEngineTest, AManagerGoneWhileItsDictationWaitsResumesNothing)
{
    struct Case {
        const char* name;
        // Brings the dictation to the wait; answers what ends the wait.
        std::function<std::function<void()>(DictationManager&)> hold;
    };
    const std::vector<Case> cases {
        { "provider connecting",
            [this](DictationManager& gone) -> std::function<void()> {
                // The hook closes the gate on the provider as it is made, since the test has no
                // provider to reach before hotkeyStart.
                platform.prepareProvider = [](FakeProvider& made) { made.connectGate.close(); };
                gone.hotkeyStart(Mode::dictation, false);
                settle();
                // Cleared once the provider exists, so that providers made for the later cases
                // connect normally.
                platform.prepareProvider = nullptr;
                // Held by the returned lambda itself, so ending the wait opens the gate of this
                // very provider and needs nothing from the manager, which is gone by then.
                auto provider = platform.provider;
                return [provider] { provider->connectGate.open(); };
            } },
        { "tail wait",
            [this](DictationManager& gone) -> std::function<void()> {
                gone.hotkeyStart(Mode::dictation, false);
                settle();
                speak(QStringLiteral("hello"));
                gone.hotkeyStop();
                settle();
                // The clock has not moved since hotkeyStop, so the run is still in its tail wait.
                // The 450 ms that the later cases advance inside hold are here what ends the wait.
                return [this] { advance(450ms); };
            } },
        { "clean-up streaming",
            [this](DictationManager& gone) -> std::function<void()> {
                // Keeps the clean-up stream from finishing by itself, so the run stays parked on
                // it after the tail wait has passed.
                backend->finishCleanup = false;
                gone.hotkeyStart(Mode::dictation, false);
                settle();
                speak(QStringLiteral("hello"));
                gone.hotkeyStop();
                advance(450ms);
                // Restored for later runs; the stream already open is ended by hand below, with a
                // finished text that would be pasted if anything still listened.
                backend->finishCleanup = true;
                return [this] {
                    backend->cleanup.yield(cleanupDone("Hello."));
                    backend->cleanup.finish();
                };
            } },
        { "translating",
            [this](DictationManager& gone) -> std::function<void()> {
                backend->translateGate.close();
                gone.hotkeyStart(Mode::translation, false);
                settle();
                speak(QStringLiteral("hello"));
                gone.hotkeyStop();
                advance(450ms);
                return [this] { backend->translateGate.open(); };
            } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A separate manager, because the test destroys it, while the fixture's platform, hotkeys,
        // settings and clock outlive it and are shared by the cases.
        auto gone = std::make_unique<DictationManager>(platform, hotkeys, appSettings, language, clock);
        gone->configureWith(
            backend, [] { return true; }, [] { return QString(); });
        settle();
        const auto endWait = test.hold(*gone);
        // Without this a dictation that had already ended would pass the test with nothing
        // waiting. The assertion leaves the whole test, not just this case.
        ASSERT_NE(gone->state(), State::idle);
        // The manager must be gone before the wait ends; the other way round the run would simply
        // complete and paste.
        gone.reset();
        endWait();
        settle();
        // Gives timers the run may have left behind five seconds to fire before the check.
        advance(5s);
        // The list is not cleared between cases, so a paste from one would fail the following ones
        // too.
        EXPECT_TRUE(platform.inserted.isEmpty());
        // What the gone manager held is let go of by hand, for the next case:
        // the provider's events and the microphone end, and what waited on
        // them returns.
        [[maybe_unused]] auto closed = platform.provider->close();
        [[maybe_unused]] auto released = platform.releaseLease(Uuid {});
        settle();
    }
}
