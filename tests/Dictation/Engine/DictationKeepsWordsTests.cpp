#include "Dictation/DictationEngineSupport.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Stores/DictationPendingRecord.h"
#include "Foundation/APIError.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Realtime/HandshakeError.h"
#include "Realtime/WebSocketTransportError.h"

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

const char* const kChildFolderVariable = "VELLDESK_DICTATION_KILL_CHILD_FOLDER";
// "held": killed with the key down; "cleanup": while the service cleans the words up.
const char* const kChildMomentVariable = "VELLDESK_DICTATION_KILL_CHILD_MOMENT";

DictationCleanupStreamEvent token(const char* text)
{
    return DictationCleanupStreamEvent::Token { text };
}

// The records on disk once their writes and removals are done.
QStringList pendingRecords(const QString& folder)
{
    dictationpending::flush();
    return QDir(dictationpending::folder(folder)).entryList(QDir::Files);
}

} // namespace

TEST_F(DictationEngineTest, AnotherKeyEndsTheHoldAndKeepsTheWordsOnlyEscapeDropsThem)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    startListening();
    speak(QStringLiteral("said before the letter"));
    Q_EMIT hotkeys.interrupted();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("said before the letter") });
    EXPECT_EQ(recoveryFiles().size(), 1);
    ASSERT_TRUE(manager.error());
    EXPECT_EQ(*manager.error(),
        QStringLiteral("Dictation stopped because another key was pressed while the dictation key was held. ")
            + keptSentence());
    EXPECT_TRUE(platform.inserted.isEmpty());

    // The user's Escape drops them.
    manager.clearError();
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
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("in flight"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    ASSERT_EQ(pendingRecords(dir.path()).size(), 1);

    // Pasted: the record goes.
    DictationCleanupStreamEvent::Done finished;
    finished.text = "In flight.";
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
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("in flight") });
}

// From the first committed text on, one record holds what was said so far,
// rewritten in place as the words grow and by the final text; an Ask
// Anything writes none.
TEST_F(DictationEngineTest, CommittedWordsAreOnDiskFromTheFirstOnWhileTheKeyIsHeld)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    backend->finishCleanup = false;
    const auto recorded = [this] {
        pendingRecords(dir.path());
        QStringList texts;
        for (const auto& record : dictationpending::leftBehind(dir.path()))
            texts << QString::fromStdString(record.entry.rawText);
        return texts;
    };
    startListening();
    EXPECT_TRUE(recorded().isEmpty());
    speak(QStringLiteral("first words"));
    EXPECT_EQ(recorded(), QStringList { QStringLiteral("first words") });
    const QStringList file = pendingRecords(dir.path());
    speak(QStringLiteral("and more"));
    EXPECT_EQ(recorded(), QStringList { QStringLiteral("first words and more") });
    EXPECT_EQ(pendingRecords(dir.path()), file);
    release();
    ASSERT_EQ(manager.state(), State::processing);
    EXPECT_EQ(recorded(), QStringList { QStringLiteral("first words and more") });
    EXPECT_EQ(pendingRecords(dir.path()), file);
    manager.cancelByUser();
    settle();
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());

    startListening(Mode::askAnything);
    speak(QStringLiteral("what is on my calendar"));
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
    manager.cancelByUser();
    settle();
    EXPECT_TRUE(historyTexts().isEmpty());
}

// The child half of the kill test: holds a dictation, with the key down or
// in its clean-up, until the parent kills it. Runs only when started by
// that test.
TEST_F(DictationEngineTest, KillChildHoldsADictation)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started by WordsOfAKilledDictationAreKeptAtTheNextStart only";
    platform.folder = folder;
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    backend->scriptedCleanup = { token("Words") };
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("words said before the kill"));
    if (qEnvironmentVariable(kChildMomentVariable) == QStringLiteral("cleanup")) {
        release();
        ASSERT_EQ(manager.state(), State::processing);
    }
    dictationpending::flush();
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;) {
        settle();
        QThread::msleep(20);
    }
}

// Killed with the key held (the committed words only) and in the clean-up:
// the next start keeps the words, once.
TEST_F(DictationEngineTest, WordsOfAKilledDictationAreKeptAtTheNextStart)
{
    int kept = 0;
    for (const char* moment : { "held", "cleanup" }) {
        SCOPED_TRACE(moment);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolderVariable), dir.path());
        environment.insert(QString::fromLatin1(kChildMomentVariable), QString::fromLatin1(moment));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=DictationEngineTest.KillChildHoldsADictation") });
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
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
        EXPECT_EQ(pendingRecords(dir.path()).size(), 1);
        EXPECT_EQ(recoveryFiles().size(), kept);

        // The next start: a history entry, a recovery file and one notice.
        manager.attachStores({ &history, nullptr, nullptr });
        ++kept;
        EXPECT_EQ(historyTexts(), QStringList(kept, QStringLiteral("words said before the kill")));
        ASSERT_EQ(recoveryFiles().size(), kept);
        for (const QString& name : recoveryFiles()) {
            QFile copy(dir.path() + QStringLiteral("/VellDesk/DictationRecovery/") + name);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), QByteArray("words said before the kill"));
        }
        EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
        ASSERT_TRUE(manager.error());
        EXPECT_TRUE(manager.error()->contains(QStringLiteral("recovery copy"))) << manager.error()->toStdString();

        // Once only.
        manager.clearError();
        manager.attachStores({ &history, nullptr, nullptr });
        EXPECT_EQ(historyTexts().size(), kept);
        EXPECT_FALSE(manager.error());
    }
}

// Killed right after a paste, before the record's removal reached the disk:
// the history holds the words, written after the record, and the next start
// keeps them no second time.
TEST_F(DictationEngineTest, ARecordOfWordsPastedBeforeTheKillIsNotKeptAgain)
{
    dictationpending::write(QStringLiteral("pasted words"), 2, dir.path());
    dictationpending::write(QStringLiteral("killed words"), 2, dir.path());
    pendingRecords(dir.path());
    history.addEntry(QStringLiteral("pasted words"), std::nullopt, 2);
    manager.attachStores({ &history, nullptr, nullptr });
    EXPECT_EQ(historyTexts(), (QStringList { QStringLiteral("killed words"), QStringLiteral("pasted words") }));
    EXPECT_EQ(recoveryFiles().size(), 1);
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
}

TEST_F(DictationEngineTest, ServiceThatNeverAnswersKeepsTheWordsAndTheNextPressStarts)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    struct Case {
        const char* name;
        Mode mode;
        std::function<void()> arrange;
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
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clearError();
        c.arrange();
        startListening(c.mode);
        speak(QStringLiteral("words that must not vanish"));
        release();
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
            EXPECT_TRUE(manager.error()->endsWith(keptSentence())) << manager.error()->toStdString();
        } else {
            // An answer that never comes ends as the client ends a silent
            // connection; nothing of the question is kept.
            EXPECT_EQ(
                *manager.error(), UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::dictation));
            EXPECT_EQ(manager.askAnythingAnswer(), *manager.error());
            EXPECT_FALSE(manager.isAskAnythingStreaming());
            EXPECT_EQ(historyTexts().size(), kept);
            EXPECT_EQ(recoveryFiles().size(), kept);
        }
        backend->translateGate.open();
        // The next press starts a dictation.
        startListening();
        Q_EMIT hotkeys.cancelled();
        settle();
    }
    EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
}

// Signing out, quitting or losing the answer keeps nothing of a question: no
// history entry, no recovery file, no record for the next start.
TEST_F(DictationEngineTest, NothingOfAnAskAnythingIsKept)
{
    manager.attachStores({ &history, nullptr, nullptr });
    const std::vector<std::pair<const char*, std::function<void()>>> endings {
        { "signed out while held", [&] { manager.disable(); } },
        { "quit while held", [&] { manager.preserveForQuit(); } },
        { "signed out while answering",
            [&] {
                release();
                manager.disable();
            } },
        { "answer failed",
            [&] {
                release();
                backend->answer.yield(CompanionStreamEvent::Error { "overloaded", "try later" });
            } },
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        signIn();
        startListening(Mode::askAnything);
        speak(QStringLiteral("what is on my calendar"));
        end();
        settle();
        EXPECT_TRUE(historyTexts().isEmpty());
        EXPECT_TRUE(recoveryFiles().isEmpty());
        EXPECT_TRUE(pendingRecords(dir.path()).isEmpty());
        Q_EMIT hotkeys.cancelled();
        settle();
    }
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
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("No waiting.") });
    // The late answer belongs to a dictation that is over.
    platform.contextGate.open();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
}

TEST_F(DictationEngineTest, APasteThatCannotLandKeepsTheWordsAndSaysSo)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    struct Case {
        const char* name;
        TextInsertionErrorKind kind;
        SupportedLanguage language;
        QString start;
    };
    const std::vector<Case> cases {
        // A layout without Latin letters: Ctrl+V is the very key that fails there.
        { "no key for the shortcut", TextInsertionErrorKind::noPasteKey, SupportedLanguage::english,
            QStringLiteral("The text could not be pasted: the keyboard layout has no Latin letters") },
        { "no key for the shortcut, in Russian", TextInsertionErrorKind::noPasteKey, SupportedLanguage::russian,
            QStringLiteral("Не удалось вставить текст: в раскладке клавиатуры нет латинских букв") },
        { "a stuck modifier", TextInsertionErrorKind::modifierStuck, SupportedLanguage::english,
            QStringLiteral("Keyboard modifier keys were still pressed. Text is on the clipboard — press Ctrl+V to "
                           "paste. ") },
        { "a stuck modifier, in Russian", TextInsertionErrorKind::modifierStuck, SupportedLanguage::russian,
            QStringLiteral("Keyboard modifier keys were still pressed. Text is on the clipboard — press Ctrl+V to "
                           "paste. ") },
    };
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        language.setLanguage(c.language);
        manager.clearError();
        platform.insertError = std::make_exception_ptr(TextInsertionError(c.kind));
        const auto before = DictationInstrumentation::shared().snapshot();
        startListening();
        speak(QStringLiteral("привет мир"));
        release();
        EXPECT_EQ(manager.state(), State::idle);
        // The paste is recorded as not automatic, and the measured session
        // ends as the failure it is, never as a success.
        const auto after = DictationInstrumentation::shared().snapshot();
        EXPECT_EQ(after.sessionsFailed, before.sessionsFailed + 1);
        bool notPasted = false;
        for (const auto& crumb : crash->breadcrumbs())
            notPasted = notPasted
                || (crumb.message.contains(QStringLiteral("insertion.completed")) && crumb.data
                    && crumb.data->contains(QStringLiteral("automaticPaste"))
                    && !crumb.data->value(QStringLiteral("automaticPaste")).toBool());
        EXPECT_TRUE(notPasted);
        ++kept;
        EXPECT_EQ(historyTexts().size(), kept);
        EXPECT_EQ(recoveryFiles().size(), kept);
        ASSERT_TRUE(manager.error());
        const QString message = *manager.error();
        EXPECT_TRUE(message.startsWith(c.start)) << message.toStdString();
        const bool russian = c.language == SupportedLanguage::russian;
        if (c.kind == TextInsertionErrorKind::noPasteKey) {
            // A text only this desktop has: it says where the words are.
            const QString where = russian ? QStringLiteral("Слова есть на странице «История» и в папке ")
                                          : QStringLiteral("The words are on the History page and in ");
            EXPECT_TRUE(message.endsWith(where + dir.path() + QStringLiteral("/VellDesk/DictationRecovery.")))
                << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral("Ctrl+V")));
        } else {
            // The inserter's own description, then the recovery sentence alone.
            EXPECT_TRUE(message.endsWith(russian ? QStringLiteral(" Резервная копия сохранена на этом компьютере.")
                                                 : QStringLiteral(" A recovery copy was kept on this computer.")))
                << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral("History"))) << message.toStdString();
        }
        // One report of the failure, with its recovery copy.
        int reports = 0;
        for (const auto& error : crash->errors())
            reports += error.error.typeName == QStringLiteral("TextInsertionError")
                && error.scope.extras.value(QStringLiteral("hasRecoveryCopy")).toBool();
        EXPECT_EQ(reports, kept);
    }
    language.setLanguage(SupportedLanguage::english);
}

namespace {

QByteArray joined(const std::vector<QByteArray>& chunks)
{
    QByteArray all;
    for (const auto& chunk : chunks)
        all += chunk;
    return all;
}

LiveTranscriptSegment finalSegment(const char* text, std::int64_t endMs = 0)
{
    LiveTranscriptSegment segment;
    segment.text = text;
    segment.isFinal = true;
    segment.endMs = endMs;
    return segment;
}

} // namespace

// The socket breaks while the key is held and a send finds it out before
// the provider's close arrives: a new connection takes over, is sent all the
// audio (nothing was confirmed), and the close of the lost one changes
// nothing.
TEST_F(DictationEngineTest, ASendThatFindsTheSocketGoneWhileHeldKeepsCapturing)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    startListening();
    auto lost = platform.provider;
    lost->sendError = std::make_exception_ptr(WebSocketTransportError(
        WebSocketTransportError::Kind::failed, QStringLiteral("The remote host closed the connection")));
    lost->failSendAfter = int(lost->sent.size());
    const QByteArray sentBefore = joined(lost->sent);
    platform.live.yield(tone(0.2f));
    settle();
    EXPECT_EQ(manager.state(), State::listening) << (manager.error() ? manager.error()->toStdString() : "");
    ASSERT_NE(platform.provider, lost) << "no new connection";
    EXPECT_TRUE(platform.provider->connected);
    // The new session starts with the whole hold, the chunk that failed included.
    const QByteArray replayed = joined(platform.provider->sent);
    EXPECT_GT(replayed.size(), sentBefore.size());
    EXPECT_TRUE(replayed.startsWith(sentBefore));
    lost->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    settle();
    EXPECT_EQ(manager.state(), State::listening);
    EXPECT_FALSE(manager.error());
    platform.provider->segments = { finalSegment("heard across the reset") };
    release();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("heard across the reset") });
    EXPECT_FALSE(manager.error());
}

// A reset while the key is held loses no word: the words the lost connection
// committed stay, a new connection is sent the audio it had not confirmed
// (from the end of its last final result on), and the release returns both.
// Reset before any words: the whole hold is sent again. Lost a second time:
// the words heard are kept and pasted, and the user is told of the loss.
TEST_F(DictationEngineTest, ALostProviderConnectionWhileHeldKeepsCapturingAndReturnsTheWordsHeard)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    startListening();
    for (int i = 0; i < 10; ++i)
        platform.live.yield(tone(0.2f));
    settle();
    auto first = platform.provider;
    const QByteArray firstAudio = joined(first->sent);
    ASSERT_GE(firstAudio.size(), 32000) << "less than a second of audio reached the provider";
    // The first 500 ms are transcribed.
    first->emit(TranscriptionEvent::committed(finalSegment("heard before the reset", 500)));
    settle();
    first->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    first->failSendAfter = 0;
    settle();
    EXPECT_EQ(manager.state(), State::listening);
    ASSERT_NE(platform.provider, first) << "no new connection";
    auto second = platform.provider;
    EXPECT_TRUE(joined(second->sent).startsWith(firstAudio.mid(500 * 32)))
        << "the new connection is not sent the audio after the words confirmed";
    EXPECT_EQ(joined(second->sent).size(), firstAudio.size() - 500 * 32);
    // Speech goes on, into the new connection.
    for (int i = 0; i < 5; ++i)
        platform.live.yield(tone(0.2f));
    settle();
    EXPECT_GT(joined(second->sent).size(), firstAudio.size() - 500 * 32);
    EXPECT_TRUE(platform.leaseHeld) << "the microphone is kept until the release";
    second->segments = { finalSegment("and the words after it") };
    release();
    EXPECT_EQ(manager.state(), State::idle);
    const QString both = QStringLiteral("heard before the reset and the words after it");
    EXPECT_EQ(platform.inserted, QStringList { both });
    EXPECT_EQ(historyTexts(), QStringList { both });
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_FALSE(manager.error());

    // Reset before any words: the new connection hears the whole hold.
    startListening();
    for (int i = 0; i < 5; ++i)
        platform.live.yield(tone(0.2f));
    settle();
    first = platform.provider;
    const QByteArray unheard = joined(first->sent);
    first->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    settle();
    ASSERT_NE(platform.provider, first);
    EXPECT_TRUE(joined(platform.provider->sent).startsWith(unheard));
    platform.provider->segments = { finalSegment("said before the first words came") };
    release();
    EXPECT_EQ(platform.inserted.size(), 2);
    EXPECT_EQ(platform.inserted.value(1), QStringLiteral("said before the first words came"));
    EXPECT_FALSE(manager.error());

    // Lost twice: the words heard are pasted, and the loss is told.
    startListening();
    platform.provider->emit(TranscriptionEvent::committed(finalSegment("heard first", 100)));
    settle();
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    settle();
    platform.provider->emit(TranscriptionEvent::committed(finalSegment("heard second", 100)));
    settle();
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    settle();
    EXPECT_EQ(manager.state(), State::listening);
    release();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(platform.inserted.value(2), QStringLiteral("heard first heard second"));
    EXPECT_EQ(manager.error(), QStringLiteral("Connection to the transcription service was lost. Try again."));

    // A second connection that cannot be made: the same, nothing heard.
    manager.clearError();
    platform.prepareProvider = [](FakeProvider& provider) {
        provider.connectError = std::make_exception_ptr(
            WebSocketTransportError(WebSocketTransportError::Kind::failed, QStringLiteral("Connection refused")));
    };
    FakeProvider* firstOfThese = nullptr;
    {
        auto prepare = std::move(platform.prepareProvider);
        platform.prepareProvider = nullptr;
        startListening();
        firstOfThese = platform.provider.get();
        platform.prepareProvider = std::move(prepare);
    }
    firstOfThese->emit(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    settle();
    EXPECT_EQ(manager.state(), State::listening);
    release();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(manager.error(), QStringLiteral("Connection to the transcription service was lost. Try again."));
    EXPECT_EQ(platform.inserted.size(), 3);
    platform.prepareProvider = nullptr;
}

TEST_F(DictationEngineTest, AnEndlessCleanUpIsBoundedAndAPressMeanwhileSaysWhyNothingStarts)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    QStringList refusals;
    QObject::connect(&manager, &DictationManager::startRefused, [&](const QString& why) { refusals << why; });
    backend->scriptedCleanup = { token("Again") };
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("words of an endless clean-up"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    // A token every second, for ever: never silent, never done.
    Clock::Duration waited {};
    while (manager.state() == State::processing && waited < 5min) {
        backend->cleanup.yield(token(" again"));
        advance(1s);
        waited += 1s;
        if (waited == 20s) {
            manager.hotkeyStart(Mode::dictation, false);
            settle();
            EXPECT_EQ(manager.state(), State::processing);
        }
    }
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_LE(waited, DictationManager::kCleanupTotalTimeout + 1s);
    EXPECT_GE(waited, DictationManager::kCleanupTotalTimeout - 1s);
    EXPECT_EQ(
        refusals, QStringList { QStringLiteral("The last dictation is still being finished. Try again in a moment.") });
    // Kept as on any failed clean-up, nothing pasted.
    EXPECT_TRUE(platform.inserted.isEmpty());
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words of an endless clean-up") });
    EXPECT_EQ(recoveryFiles().size(), 1);
    ASSERT_TRUE(manager.error());
    EXPECT_EQ(*manager.error(), QStringLiteral("Dictation cleanup did not finish in time. ") + keptSentence());
    // The next press starts.
    startListening();
    Q_EMIT hotkeys.cancelled();
    settle();
    EXPECT_EQ(refusals.size(), 1);
}

TEST_F(DictationEngineTest, EachFailureRoadSaysWhatHappened)
{
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    // The provider cannot be reached at the press: the formatter's sentence
    // for a service out of reach.
    platform.prepareProvider = [](FakeProvider& provider) {
        provider.connectError = std::make_exception_ptr(HandshakeError::completedBeforeOpen(QStringLiteral("refused")));
    };
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(manager.error(), UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::dictation));
    platform.prepareProvider = nullptr;

    // A clean-up the service answers with a 500 and its own text: said to be
    // the clean-up's, as a sentence of its own.
    manager.clearError();
    backend->cleanupRequestError
        = std::make_exception_ptr(APIError::httpError(500, QStringLiteral("Cleanup model unavailable")));
    startListening();
    speak(QStringLiteral("words to clean"));
    release();
    EXPECT_EQ(manager.state(), State::idle);
    ASSERT_TRUE(manager.error());
    EXPECT_EQ(*manager.error(),
        QStringLiteral("The cleanup of the dictated text failed: Cleanup model unavailable. ") + keptSentence());
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words to clean") });
}
