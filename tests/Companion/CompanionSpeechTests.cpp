#include "Audio/QtSpeechSynthesizer.h"
#include "Audio/SpeechTTSProvider.h"
#include "ChatTestSupport.h"
#include "support/SoundServer.h"

#include <QProcess>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vell;
using namespace vell::test;

namespace {

// What the default sink plays, heard on its monitor in blocks of 20 ms:
// whether each block holds sound.
class SinkListener final {
public:
    SinkListener()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStringLiteral("parec"),
            { QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                SoundServer::defaultSink() + QStringLiteral(".monitor") });
    }
    ~SinkListener()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool started() { return m_process.waitForStarted(5000); }
    const std::vector<bool>& blocks() const { return m_loud; }
    // The blocks heard until now, with what waits in the pipe read first.
    std::size_t blocksUntilNow()
    {
        m_process.waitForReadyRead(0);
        read();
        return m_loud.size();
    }

    // Waits for a block with sound from `from` on.
    bool waitForSound(std::size_t from, int timeoutMs)
    {
        return FakeService::waitUntil(
            [&] { return std::find(m_loud.begin() + std::ptrdiff_t(from), m_loud.end(), true) != m_loud.end(); },
            timeoutMs);
    }

    // Waits for `quietBlocks` blocks in a row without sound from `from` on;
    // the index of the first of them, or -1.
    std::ptrdiff_t waitForQuiet(std::size_t from, std::size_t quietBlocks, int timeoutMs)
    {
        std::ptrdiff_t found = -1;
        FakeService::waitUntil(
            [&] {
                std::size_t run = 0;
                for (std::size_t i = from; i < m_loud.size(); ++i) {
                    run = m_loud[i] ? 0 : run + 1;
                    if (run == quietBlocks) {
                        found = std::ptrdiff_t(i + 1 - quietBlocks);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    bool waitForBlocks(std::size_t count, int timeoutMs)
    {
        return FakeService::waitUntil([&] { return m_loud.size() >= count; }, timeoutMs);
    }

private:
    static constexpr qsizetype kBlockBytes = 320 * 2;

    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype at = 0;
        for (; at + kBlockBytes <= m_pending.size(); at += kBlockBytes) {
            int peak = 0;
            for (qsizetype i = at; i < at + kBlockBytes; i += 2) {
                std::int16_t sample = 0;
                std::memcpy(&sample, m_pending.constData() + i, 2);
                peak = std::max(peak, std::abs(int(sample)));
            }
            m_loud.push_back(peak > 200);
        }
        m_pending.remove(0, at);
    }

    QProcess m_process;
    QByteArray m_pending;
    std::vector<bool> m_loud;
};

} // namespace

// A finished answer read aloud by speech-dispatcher into the test sound
// server is heard on the default sink's monitor, and turning read-aloud off
// silences it long before the answer would have ended.
TEST_F(ChatTest, AFinishedAnswerIsHeardAndFallsSilentWhenReadAloudGoesOff)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
        GTEST_SKIP() << "needs the test sound server (scripts/with-test-services)";
    auto* engine = new QtSpeechSynthesizer;
    if (engine->state() == SpeechSynthesizer::State::error) {
        delete engine;
        GTEST_SKIP() << "speech-dispatcher is not available";
    }
    QSignalSpy engineStates(engine, &SpeechSynthesizer::stateChanged);
    SinkListener listener;
    ASSERT_TRUE(listener.started()) << "parec runs";

    CompanionView::Services services;
    services.speech = std::make_shared<SpeechTTSProvider>(std::unique_ptr<SpeechSynthesizer>(engine));
    services.presenter = presenter;
    services.now = [] { return fixedNow(); };
    services.defaults = defaults.get();
    defaults->setValue(CompanionView::kSpeakAnswersKey, true);
    fake.on("GET", "/api/companion/chats/c1").reply(200, detailJson("c1", ""));
    CompanionView view(api.get(), {}, QStringLiteral("c1"), false, nullptr, services);
    show(view, 1);

    // Eight sentences: far longer than the test waits after turning it off.
    QByteArray tokens;
    for (int i = 0; i < 8; ++i)
        tokens += frame("token",
            R"({"text":"This is sentence number )" + QByteArray::number(i + 1)
                + R"( of a long answer that the panel reads aloud. "})");
    fake.on("POST", "/api/companion/chats/c1/messages")
        .reply(
            FakeResponse::eventStream({ tokens, frame("done", R"({"message_id":"m","model":"x","latency_ms":1})") }));
    fake.on("GET", "/api/companion/chats").reply(200, chatListJson({ "c1" }));
    QSignalSpy finished(&view, &CompanionView::turnFinished);
    view.setInput(QStringLiteral("read to me"));
    awaitTask(view.send());
    ASSERT_TRUE(FakeService::waitUntil([&] { return finished.count() == 1; }));

    const bool heard = listener.waitForSound(0, 30000);
    // The engine's report that it speaks comes through speech-dispatcher's
    // events, which a busy machine may deliver after the sound itself.
    const bool spoke = FakeService::waitUntil(
        [&] {
            return std::any_of(engineStates.begin(), engineStates.end(), [](const QList<QVariant>& args) {
                return args.at(0).value<SpeechSynthesizer::State>() == SpeechSynthesizer::State::speaking;
            });
        },
        heard ? 30000 : 0);
    if (!spoke)
        GTEST_SKIP() << "speech-dispatcher did not start speaking (no output module)";
    ASSERT_TRUE(heard) << "the answer is heard on the sink's monitor";

    view.flushUpdates();
    QTest::mouseClick(find<QToolButton>(view, "vell-speak-toggle-button"), Qt::LeftButton);
    ASSERT_FALSE(view.speakAnswers());
    const std::size_t offAt = listener.blocksUntilNow();
    // Quiet for half a second in a row, starting within five seconds by the
    // sink's own clock (eight sentences of over three seconds each leave far
    // more than that to speak)... The wait is only a guard: the blocks come
    // at the sound server's pace, however late a busy machine lets the
    // listener read them.
    const std::ptrdiff_t quiet = listener.waitForQuiet(offAt, 25, 60000);
    ASSERT_GE(quiet, 0) << "speech stops when read-aloud goes off";
    EXPECT_LE(std::size_t(quiet) - offAt, std::size_t(250)) << "speech stops soon after read-aloud goes off";
    // ...and it stays quiet for two seconds more (the next sentence would
    // have started by then).
    ASSERT_TRUE(listener.waitForBlocks(std::size_t(quiet) + 25 + 100, 60000));
    const auto& blocks = listener.blocks();
    EXPECT_EQ(std::find(blocks.begin() + quiet, blocks.begin() + quiet + 125, true), blocks.begin() + quiet + 125)
        << "nothing more is spoken";
}
