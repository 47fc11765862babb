/*
 * Checks what becomes of spoken words when a dictation does not end with a normal paste: another
 * key, Escape, a killed process, or a service that stays silent. Each test follows the words
 * through three places: the pending record while they are being processed, then the history and
 * the recovery folder if they are kept. Most tests hold the engine in its processing state by
 * leaving a fake's stream open or its gate closed, then cause the ending and count the files. The
 * kill test runs this same program a second time as its child.
 */
#include "Dictation/DictationPendingRecord.h"
#include "DictationEngineSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;
using State = DictationEngine::State;
using Mode = DictationManager::Mode;

namespace {

// Both the switch and the address for the child: unset, the child test skips itself; set, it names
// the parent's folder to write to.
const char* const kChildFolderVariable = "VELLDESK_DICTATION_KILL_CHILD_FOLDER";
const QString kKeptSentence = QStringLiteral("A recovery copy was kept on this computer.");

DictationCleanupStreamEvent token(const char* text)
{
    return DictationCleanupStreamEvent::Token { text };
}

QStringList pendingRecords(const QString& folder)
{
    return QDir(dictationpending::folder(folder)).entryList(QDir::Files);
}

} // namespace

TEST_F(DictationEngineTest, AnotherKeyEndsTheHoldAndKeepsTheWordsOnlyEscapeDropsThem)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    startListening();
    speak(QStringLiteral("said before the letter"));
    // The key monitor of the fixture delivers nothing, so the signal is sent by hand.
    Q_EMIT hotkeys.interrupted();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("said before the letter") });
    EXPECT_EQ(recoveryFiles().size(), 1);
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->endsWith(kKeptSentence)) << manager.error()->toStdString();
    EXPECT_TRUE(platform.inserted.isEmpty());

    // The user's Escape drops them.
    manager.clearError();
    // The history and folder still hold the first dictation, so counts that stay at 1 show that
    // Escape added nothing.
    startListening();
    speak(QStringLiteral("dropped on purpose"));
    Q_EMIT hotkeys.cancelled();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(historyTexts().size(), 1);
    EXPECT_EQ(recoveryFiles().size(), 1);
    EXPECT_FALSE(manager.error());
}

TEST_F(DictationEngineTest, WordsInFlightAreOnDiskUntilPastedOrKept)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // Keeps the clean-up stream open after release(), so the dictation stays in processing and its
    // record can be seen on disk.
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("in flight"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    ASSERT_EQ(pendingRecords(dir.path()).size(), 1);

    // Pasted: the record goes.
    DictationCleanupStreamEvent::Done finished;
    finished.text = "In flight.";
    // The stream is still open after this event: the final text alone is enough to paste and to
    // remove the record.
    backend->cleanup.yield(finished);
    settle();
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("In flight.") });
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());

    // Dropped by the user: the record goes too, nothing is kept.
    startListening();
    speak(QStringLiteral("never mind"));
    release();
    ASSERT_EQ(pendingRecords(dir.path()).size(), 1);
    manager.cancelByUser();
    settle();
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
    // The first dictation is in the history although it was pasted normally; the dropped one never
    // gets there.
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("in flight") });
}

// The child half of the kill test: holds a dictation in its clean-up until
// the parent kills it. Runs only when started by that test.
TEST_F(DictationEngineTest, KillChildHoldsACleanUp)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started by WordsOfAKilledCleanUpAreKeptAtTheNextStart only";
    // Points the engine at the parent's folder, while the history store keeps its path in the
    // child's own temporary folder. What the parent finds later must therefore come from the
    // pending record.
    platform.folder = folder;
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // One token and no final event: the clean-up has begun but cannot end.
    backend->scriptedCleanup = { token("Words") };
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("words said before the kill"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    std::printf("holding\n");
    // Standard output is a pipe here and would be buffered; as the loop below never returns, the
    // parent would wait in vain for the word.
    std::fflush(stdout);
    // The virtual clock is never advanced, so no time limit of the engine can end the dictation
    // before the kill does.
    for (;;) {
        settle();
        QThread::msleep(20);
    }
}

TEST_F(DictationEngineTest, WordsOfAKilledCleanUpAreKeptAtTheNextStart)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFolderVariable), dir.path());
    child.setProcessEnvironment(environment);
    // Starts this same test program with a filter that picks the child test alone.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=DictationEngineTest.KillChildHoldsACleanUp") });
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    // Waits at most about 30 s, 300 rounds of 100 ms. Output is gathered because it may come in
    // pieces, and a child that has ended stops the wait early.
    for (int i = 0; i < 300 && !out.contains("holding"); ++i) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
        if (child.state() == QProcess::NotRunning)
            break;
    }
    ASSERT_TRUE(out.contains("holding")) << out.toStdString() << child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // No stores are attached in the parent yet, so the record is still just as the child left it
    // and nothing has been recovered.
    EXPECT_EQ(pendingRecords(dir.path()).size(), 1);
    EXPECT_TRUE(recoveryFiles().isEmpty());

    // The next start: a history entry, a recovery file and one notice.
    manager.attachStores({ &history, nullptr, nullptr });
    // Read without settle(): the words must be in the history by the time attachStores() returns.
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words said before the kill") });
    ASSERT_EQ(recoveryFiles().size(), 1);
    QFile copy(dir.path() + QStringLiteral("/VellDesk/DictationRecovery/") + recoveryFiles().first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("words said before the kill"));
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->contains(QStringLiteral("recovery copy"))) << manager.error()->toStdString();

    // Once only.
    manager.clearError();
    // The record was used up the first time, so attaching again must add no second entry and raise
    // no second notice.
    manager.attachStores({ &history, nullptr, nullptr });
    EXPECT_EQ(historyTexts().size(), 1);
    EXPECT_FALSE(manager.error());
}

TEST_F(DictationEngineTest, ServiceThatNeverAnswersKeepsTheWordsAndTheNextPressStarts)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    struct Case {
        const char* name;
        Mode mode;
        std::function<void()> arrange;
        // Holds the time limit itself; the loop below takes one second off it.
        Clock::Duration quietUntilJustBefore;
        bool keepsWords;
    };
    const std::vector<Case> cases {
        { "clean-up without a first event", Mode::dictation,
            [&] {
                backend->scriptedCleanup = {};
                backend->finishCleanup = false;
            },
            DictationManager::kServiceFirstAnswerTimeout, true },
        { "clean-up silent after a token", Mode::dictation,
            [&] {
                backend->scriptedCleanup = { token("Half") };
                backend->finishCleanup = false;
            },
            DictationManager::kServiceAnswerGapTimeout, true },
        { "translation that never returns", Mode::translation, [&] { backend->translateGate.close(); },
            DictationManager::kTranslationTimeout, true },
        { "Ask Anything answer that never starts", Mode::askAnything, [] {},
            DictationManager::kAskAnythingFirstAnswerTimeout, false },
    };
    // The cases share one history and one recovery folder, so the expected count grows 1, 2, 3 and
    // the last case adds none.
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clearError();
        c.arrange();
        startListening(c.mode);
        speak(QStringLiteral("words that must not vanish"));
        release();
        // Looks one second before the limit and then one second after it: for a limit of 10 s, at
        // 9 s and at 11 s. The second to spare also covers the 450 ms that release() has already
        // advanced.
        advance(c.quietUntilJustBefore - 1s);
        EXPECT_NE(manager.state(), State::idle);
        advance(2s);
        EXPECT_EQ(manager.state(), State::idle);
        EXPECT_TRUE(platform.inserted.isEmpty());
        ASSERT_TRUE(manager.error());
        if (c.keepsWords) {
            ++kept;
            EXPECT_EQ(historyTexts().size(), kept);
            EXPECT_EQ(recoveryFiles().size(), kept);
            EXPECT_TRUE(manager.error()->endsWith(kKeptSentence)) << manager.error()->toStdString();
        } else {
            EXPECT_TRUE(manager.error()->contains(QStringLiteral("did not answer in time")))
                << manager.error()->toStdString();
            EXPECT_FALSE(manager.isAskAnythingStreaming());
        }
        // Undoes the translation case's closed gate; in the other cases the gate is open already
        // and this changes nothing.
        backend->translateGate.open();
        // The next press starts a dictation.
        startListening();
        // Ends the new dictation before any words are spoken, so the counts for the next case stay
        // right.
        Q_EMIT hotkeys.cancelled();
        settle();
    }
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
}

TEST_F(DictationEngineTest, ASlowTextContextReadDelaysNeitherTheConnectionNorThePaste)
{
    signIn();
    platform.contextGate.close();
    startListening();
    EXPECT_TRUE(platform.provider->connected);
    speak(QStringLiteral("no waiting"));
    DictationCleanupStreamEvent::Done finished;
    finished.text = "No waiting.";
    backend->scriptedCleanup = { finished };
    release();
    // The context gate is still closed at this point, so the paste cannot have waited for the
    // context.
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("No waiting.") });
    // The late answer belongs to a dictation that is over.
    platform.contextGate.open();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
}
