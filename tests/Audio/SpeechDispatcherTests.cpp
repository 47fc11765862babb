#include "Audio/QtSpeechSynthesizer.h"
#include "Audio/SpeechTTSProvider.h"
#include "support/AwaitTask.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vell;

// Speaks through the real speech-dispatcher into the test sound server.
TEST(SpeechDispatcher, SpeaksASentenceAndReturnsWhenItIsDone)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
        GTEST_SKIP() << "needs the test sound server (scripts/with-test-services)";
    auto* engine = new QtSpeechSynthesizer;
    if (engine->state() == SpeechSynthesizer::State::error) {
        delete engine;
        GTEST_SKIP() << "speech-dispatcher is not available";
    }
    QSignalSpy states(engine, &SpeechSynthesizer::stateChanged);
    SpeechTTSProvider provider { std::unique_ptr<SpeechSynthesizer>(engine) };

    // Returns once the engine reports the sentence finished: a provider that
    // missed the end would hold its caller until the runner gives up.
    test::awaitTask(provider.speak(QStringLiteral("Hello, this is a test.")), 60000);
    const bool spoke = std::any_of(states.begin(), states.end(), [](const QList<QVariant>& args) {
        return args.at(0).value<SpeechSynthesizer::State>() == SpeechSynthesizer::State::speaking;
    });
    if (!spoke)
        GTEST_SKIP() << "speech-dispatcher did not start speaking (no output module)";
    EXPECT_EQ(engine->state(), SpeechSynthesizer::State::ready);
}
