/*
 * Checks the recorder's rules one at a time: how live text is joined and labelled, which duration
 * and which audio files are kept, what socket events do in each phase, and which sentence a failed
 * capture gives. LiveTranscript and some Recorder functions are called directly, while the
 * RecorderStateTest cases go through the fixture, mostly sending events to handleWebSocketEvent()
 * and reading the result from RecorderState. No recording is started here; phase and duration are
 * set by hand. Transcript and connection state carry over between the steps of a test, so the
 * order of its blocks matters.
 */
#include "Audio/AudioCaptureError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/DualAudioCaptureError.h"
#include "Audio/SystemAudioCaptureError.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Recording/LiveTranscript.h"
#include "Recording/RecorderFixture.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

using namespace vell;
using namespace std::chrono_literals;

namespace {

std::optional<QString> speaker(const char* label)
{
    return QString::fromLatin1(label);
}

// Final by default, as committed segments are; callers that need interim text reset isFinal. An
// endMs of 0 suits the tests that ignore timing.
LiveTranscriptSegment segment(const char* text, std::optional<std::string> who = std::nullopt, std::int64_t endMs = 0)
{
    LiveTranscriptSegment s;
    s.text = text;
    s.speaker = std::move(who);
    s.isFinal = true;
    s.endMs = endMs;
    return s;
}

} // namespace

TEST(LiveTranscriptTest, PlainTextAndSpeakerParagraphs)
{
    LiveTranscript plain;
    plain.appendCommitted(std::nullopt, QStringLiteral("Hello"));
    plain.appendCommitted(std::nullopt, QStringLiteral("world"));
    EXPECT_FALSE(plain.hasSpeakerLabels());
    // Without any speaker, lines run on in a single paragraph, joined by one space.
    EXPECT_EQ(plain.liveTranscriptText(SupportedLanguage::english), QStringLiteral("Hello world"));
    plain.setInterim(QStringLiteral("and more"), std::nullopt);
    EXPECT_EQ(plain.liveTranscriptText(SupportedLanguage::english), QStringLiteral("Hello world and more"));

    LiveTranscript labelled;
    labelled.appendCommitted(speaker("speaker_1"), QStringLiteral("Hi"));
    labelled.appendCommitted(speaker("speaker_1"), QStringLiteral("there"));
    labelled.appendCommitted(speaker("speaker_2"), QStringLiteral("Yes"));
    // Consecutive lines of one speaker share a paragraph and a single label, and the id speaker_1
    // is shown as "Speaker 1".
    EXPECT_EQ(labelled.committedDisplayText(SupportedLanguage::english),
        QStringLiteral("Speaker 1: Hi there\n\nSpeaker 2: Yes"));
    // Only the labels depend on the language; the spoken text stays as it was.
    EXPECT_EQ(labelled.committedDisplayText(SupportedLanguage::russian),
        QStringLiteral("Говорящий 1: Hi there\n\nГоворящий 2: Yes"));
    // Built again for English after Russian, and kept up to date line by line.
    labelled.appendCommitted(std::nullopt, QStringLiteral("Unnamed"));
    labelled.appendCommitted(std::nullopt, QStringLiteral("again"));
    // A line without a speaker, once others have one, opens its own paragraph under a label with
    // no number, and the next such line joins it.
    EXPECT_EQ(labelled.committedDisplayText(SupportedLanguage::english),
        QStringLiteral("Speaker 1: Hi there\n\nSpeaker 2: Yes\n\nSpeaker: Unnamed again"));

    // A paragraph whose text stays empty is dropped.
    LiveTranscript empty;
    empty.appendCommitted(speaker("speaker_1"), QString());
    empty.appendCommitted(speaker("speaker_2"), QStringLiteral("Only"));
    EXPECT_EQ(empty.committedDisplayText(SupportedLanguage::english), QStringLiteral("Speaker 2: Only"));
}

TEST(LiveTranscriptTest, InterimRules)
{
    const auto en = SupportedLanguage::english;
    struct Case {
        const char* name;
        std::optional<QString> lastSpeaker; // of the one committed line; none: no line
        // Tells apart a committed line without a speaker from no line at all; lastSpeaker is empty
        // in both cases.
        bool hasLine;
        std::optional<QString> interimSpeaker;
        QString interim;
        QString live;
    };
    // The interim text opens its own paragraph as soon as labels are in play, even when the same
    // speaker goes on. Only the last row, with no labels anywhere, joins it with a space.
    const Case cases[] = {
        { "same speaker continues without a label", speaker("speaker_1"), true, speaker("speaker_1"), "Hello",
            "Speaker 1: Hi\n\nHello" },
        { "another speaker gets its label", speaker("speaker_1"), true, speaker("speaker_2"), "Hello",
            "Speaker 1: Hi\n\nSpeaker 2: Hello" },
        { "no speaker after a labelled line", speaker("speaker_1"), true, std::nullopt, "Hello",
            "Speaker 1: Hi\n\n...: Hello" },
        { "labelled interim with nothing committed", std::nullopt, false, speaker("speaker_3"), "Hello",
            "Speaker 3: Hello" },
        { "no labels at all", std::nullopt, true, std::nullopt, "Hello", "Hi Hello" },
    };
    for (const Case& row : cases) {
        LiveTranscript transcript;
        if (row.hasLine)
            transcript.appendCommitted(row.lastSpeaker, QStringLiteral("Hi"));
        // Set after the committed line, because committing a line clears the interim text.
        transcript.setInterim(row.interim, row.interimSpeaker);
        EXPECT_EQ(transcript.liveTranscriptText(en), row.live) << row.name;
    }
    LiveTranscript cleared;
    cleared.setInterim(QStringLiteral("pending"), speaker("speaker_1"));
    // The committed words differ from the pending ones and still clear them, along with their
    // speaker: no match is needed.
    cleared.appendCommitted(speaker("speaker_1"), QStringLiteral("pending words"));
    EXPECT_TRUE(cleared.interimDisplayText(en).isEmpty());
    EXPECT_FALSE(cleared.interimSpeaker());
}

TEST(RecorderRules, PersistedDurationAndTheUploadMinimum)
{
    auto crash = test::RecordingCrashBackend::install();
    // The audio length wins over the timer and is rounded, 12.5 to 13. A missing or zero length
    // falls back to the timer, and a negative timer becomes 0. A breadcrumb marks a large gap
    // only: 12.4 against 18 (5.6 s apart) leaves one, 12.4 against 17 (4.6 s) does not.
    const struct {
        std::optional<double> audio;
        double timer;
        int stored;
        bool mismatch;
    } durations[] = {
        { 12.4, 18, 12, true },
        { 12.4, 17, 12, false },
        { 12.5, 13, 13, false },
        { std::nullopt, 7, 7, false },
        { 0.0, 7, 7, false },
        { std::nullopt, -3, 0, false },
    };
    for (const auto& row : durations) {
        // Each row must count only its own breadcrumbs.
        crash->clear();
        EXPECT_EQ(Recorder::persistedDuration(row.audio, row.timer), row.stored) << row.timer;
        EXPECT_EQ(crash->breadcrumbs(QStringLiteral("recording")).size(), row.mismatch ? 1 : 0) << row.timer;
    }

    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const struct {
        qint64 bytes;
        bool kept;
    } sizes[] = { { 0, false }, { 2880, false }, { 3200, true }, { 32000, true } };
    // At 16 kHz mono with two bytes per sample, 2880 bytes last 90 ms and are dropped, while 3200
    // bytes last exactly 100 ms and are kept.
    test::CountingRecordingBackups backups;
    for (const auto& row : sizes) {
        const QString id = QStringLiteral("rec-%1").arg(row.bytes);
        // The folder and manifest come first: the writer puts its file into that folder, and the
        // last check of the loop dereferences the loaded manifest.
        RecordingBackupStore::prepareBackupDirectory(id);
        RecordingBackupStore::ensureManifest(id);
        AudioFileWriter writer(RecordingBackupStore::audioFileURL(id), 16000, 1);
        ASSERT_TRUE(writer.append(QByteArray(int(row.bytes), '\1')));
        writer.finalize();
        const auto kept = Recorder::uploadableAudioFile(backups, id, &writer, writer.durationSeconds(), row.bytes);
        // The returned value, the file on disk and the manifest must agree: a recording that is
        // too short loses its file and is not listed as having audio.
        EXPECT_EQ(kept.has_value(), row.kept) << row.bytes;
        EXPECT_EQ(QFileInfo::exists(writer.filePath()), row.kept) << row.bytes;
        EXPECT_EQ(RecordingBackupStore::loadManifest(id)->hasAudioFile, row.kept) << row.bytes;
    }
    // With no writer there is no file to offer, even though 3 seconds and 96000 bytes would be
    // long enough.
    EXPECT_FALSE(Recorder::uploadableAudioFile(backups, QStringLiteral("x"), nullptr, 3.0, 96000));
}

TEST(RecorderRules, TranscriptTextSkipsBlankSegmentsAndNamesSpeakers)
{
    // Covers trimming, a blank segment that is skipped, a missing speaker, and an empty speaker
    // name, which counts as missing and so leaves "x" without a label.
    const std::vector<LiveTranscriptSegment> segments { segment("  Hello ", std::string("Speaker 1")), segment("   "),
        segment("Bye"), segment("x", std::string()) };
    EXPECT_EQ(Recorder::transcriptText(segments), QStringLiteral("Speaker 1: Hello\n\nBye\n\nx"));
}

class RecorderStateTest : public test::RecorderFixture { };

TEST_F(RecorderStateTest, SegmentsWithInterimAddThePendingTextOnce)
{
    make();
    auto interim = [&](const char* text, std::optional<QString> who) {
        LiveTranscriptSegment s;
        s.text = text;
        s.speaker = who ? std::optional<std::string>(who->toStdString()) : std::nullopt;
        s.isFinal = false;
        run(recorder->handleWebSocketEvent(WebSocketEvent::transcript(s)));
    };
    // The pending text ends at the current duration, here 43000 ms.
    state.setDuration(43);
    interim(" pending words ", std::nullopt);

    // The pending text starts one second before its end, but not before the last segment ends.
    // With a last end of 42500 that wins over 43000 - 1000 = 42000; with 40000, below, the start
    // is 42000.
    auto added = recorder->segmentsWithInterim({ segment("said", std::nullopt, 42500) }, false);
    ASSERT_EQ(added.size(), 2U);
    EXPECT_EQ(added[1].text, "pending words");
    EXPECT_EQ(added[1].startMs, 42500);
    EXPECT_EQ(added[1].endMs, 43000);
    // It arrived as interim text but is handed on as final.
    EXPECT_TRUE(added[1].isFinal);
    added = recorder->segmentsWithInterim({ segment("said", std::nullopt, 40000) }, false);
    EXPECT_EQ(added[1].startMs, 42000);
    EXPECT_EQ(added[1].endMs, 43000);
    // Already the last segment: not added twice; a finalized stream committed it.
    EXPECT_EQ(recorder->segmentsWithInterim({ segment("pending words ") }, false).size(), 1U);
    EXPECT_EQ(recorder->segmentsWithInterim({ segment("said") }, true).size(), 1U);
    // With no segments at all the pending text is added even for a finalized stream, as it would
    // otherwise be lost.
    const auto alone = recorder->segmentsWithInterim({}, true);
    ASSERT_EQ(alone.size(), 1U);
    EXPECT_EQ(alone[0].startMs, 42000);
    // Another speaker's segment with the same text does not count.
    interim("pending words", speaker("speaker_1"));
    EXPECT_EQ(recorder->segmentsWithInterim({ segment("pending words") }, false).size(), 2U);
}

TEST_F(RecorderStateTest, SocketEventsByPhase)
{
    make();
    auto event = [&](WebSocketEvent e) { run(recorder->handleWebSocketEvent(std::move(e))); };
    const auto lost = WebSocketConnectionError::disconnected();

    // Preparing: sentences, no local-only mode.
    state.setPhase(RecordingPhase::preparing);
    event(WebSocketEvent::disconnected(lost));
    EXPECT_EQ(state.error(), UserFacingErrorFormatter::message(lost, UserFacingErrorContext::recording));
    // Cleared so that the next check cannot pass on the previous sentence.
    state.setError(std::nullopt);
    // A failure without an error of its own is worded as ten exhausted attempts.
    event(WebSocketEvent::reconnectionFailed(std::nullopt));
    EXPECT_EQ(state.error(),
        UserFacingErrorFormatter::webSocketErrorMessage(
            WebSocketConnectionError::reconnectionExhausted(10), UserFacingErrorContext::recording));
    EXPECT_FALSE(state.liveTranscriptionOffline());

    // Recording: reconnecting, reconnected, then given up.
    state.setPhase(RecordingPhase::recording);
    event(WebSocketEvent::reconnecting(3, 10));
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::reconnecting(3, 10));
    // A plain connected event does not end the reconnecting state; only reconnected() does.
    event(WebSocketEvent::connected());
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::reconnecting(3, 10));
    event(WebSocketEvent::reconnected());
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::connected());
    EXPECT_FALSE(state.error());
    // Attached only now, so that it counts just the signals of the next event: while recording, a
    // disconnect without an error publishes nothing.
    QSignalSpy changes(&state, &RecorderState::changed);
    event(WebSocketEvent::disconnected(std::nullopt));
    EXPECT_EQ(changes.count(), 0);
    event(WebSocketEvent::reconnecting(9, 10));
    event(WebSocketEvent::reconnectionFailed(WebSocketConnectionError::reconnectionExhausted(10)));
    // Giving up is not shown as a broken connection or an error, since local recording goes on;
    // the offline flag alone carries the news.
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::connected());
    EXPECT_TRUE(state.liveTranscriptionOffline());
    EXPECT_FALSE(state.error());
    const auto disabled = crumbs(QStringLiteral("live transcription disabled while local recording continues"));
    ASSERT_EQ(disabled.size(), 1);
    // Breadcrumb data is compared in scrubbed form, so the check holds whatever the scrubber does
    // to these values.
    EXPECT_EQ(disabled[0].data->value(QStringLiteral("reason")).toString(),
        CrashReporting::scrub(QStringLiteral("websocket_reconnection_failed"), QStringLiteral("reason")));
    EXPECT_EQ(disabled[0].data->value(QStringLiteral("errorType")).toString(),
        CrashReporting::scrub(QStringLiteral("WebSocketConnectionError"), QStringLiteral("errorType")));

    // Finalizing and idle: only the connection state moves.
    state.setPhase(RecordingPhase::finalizing);
    // Left set by the recording phase above; without this reset the later check of the flag would
    // fail.
    state.setLiveTranscriptionOffline(false);
    event(WebSocketEvent::reconnecting(1, 10));
    event(WebSocketEvent::reconnectionFailed(lost));
    event(WebSocketEvent::disconnected(lost));
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::connected());
    EXPECT_FALSE(state.liveTranscriptionOffline());
    EXPECT_FALSE(state.error());
    state.setPhase(RecordingPhase::idle);
}

TEST_F(RecorderStateTest, TranscriptEventsPublishOnlyWhatTheyAppend)
{
    make();
    std::vector<TranscriptChange> changes;
    QObject::connect(
        &state, &RecorderState::transcriptChanged, [&](const TranscriptChange& change) { changes.push_back(change); });
    auto send = [&](const char* text, bool isFinal, std::optional<std::string> speaker = std::nullopt) {
        LiveTranscriptSegment s = segment(text, std::move(speaker));
        s.isFinal = isFinal;
        run(recorder->handleWebSocketEvent(WebSocketEvent::transcript(s)));
    };
    send("Hello", true);
    send("wor", false);
    EXPECT_EQ(state.currentTranscript(), QStringLiteral("Hello wor"));
    // Five characters of "Hello" are kept, and "wor" is not counted as committed.
    EXPECT_EQ(changes.back().keptCommitted, 5);
    EXPECT_EQ(changes.back().appendedCommitted, QString()); // only the interim text changed
    send("world", true);
    EXPECT_EQ(state.currentTranscript(), QStringLiteral("Hello world"));
    EXPECT_EQ(state.committedTranscript(), QStringLiteral("Hello world"));
    EXPECT_EQ(changes.back().previousCommittedLength, 5);
    EXPECT_EQ(changes.back().keptCommitted, 5);
    // The final "world" replaces the interim "wor", and the appended part includes the joining
    // space, so a view can add it at position 5 as it is.
    EXPECT_EQ(changes.back().appendedCommitted, QStringLiteral(" world"));
    // The first speaker turns the text into paragraphs: nothing stays.
    send("Yes", true, std::string("speaker_2"));
    EXPECT_EQ(state.currentTranscript(), QStringLiteral("Speaker: Hello world\n\nSpeaker 2: Yes"));
    EXPECT_EQ(changes.back().keptCommitted, 0);
    // From then on each line, in a paragraph or opening one, only appends;
    // the published text is the transcript's own at every step.
    const std::vector<std::pair<const char*, std::optional<std::string>>> lines { { "Right", "speaker_2" },
        { "", "speaker_1" }, { "", "speaker_1" }, { "Then", "speaker_1" }, { "", std::nullopt },
        { "ok", "speaker_2" } };
    for (const auto& [text, speaker] : lines) {
        // Taken before the interim event, so the comparison also proves that interim text leaves
        // the committed text alone.
        const QString before = state.committedTranscript();
        send("interim", false, speaker);
        send(text, true, speaker);
        EXPECT_EQ(changes.back().keptCommitted, before.size()) << text;
        EXPECT_EQ(before + changes.back().appendedCommitted, state.committedTranscript()) << text;
    }
    // The two empty lines of speaker_1 each leave their joining space, hence three spaces before
    // "Then". The empty line without a speaker gets no paragraph at all.
    EXPECT_EQ(state.committedTranscript(),
        QStringLiteral("Speaker: Hello world\n\nSpeaker 2: Yes Right\n\nSpeaker 1:   Then\n\nSpeaker 2: ok"));
    // Another interface language relabels the paragraphs from the start.
    language->setLanguage(SupportedLanguage::russian);
    // The new labels are checked after another line is committed. It comes from the speaker of the
    // last paragraph, so it continues "ok" without a new label.
    send("да", true, std::string("speaker_2"));
    EXPECT_TRUE(state.committedTranscript().startsWith(QStringLiteral("Говорящий: Hello world")))
        << qPrintable(state.committedTranscript());
    EXPECT_TRUE(state.committedTranscript().endsWith(QStringLiteral("ok да")));
}

TEST_F(RecorderStateTest, CaptureStartSentences)
{
    make();
    const auto system = std::make_exception_ptr(
        SystemAudioCaptureError(SystemAudioCaptureErrorKind::failedToCreateTap, QStringLiteral("no monitor")));
    const auto dual = std::make_exception_ptr(DualAudioCaptureError::systemAudioUnavailable(QStringLiteral("no tap")));
    const auto format = std::make_exception_ptr(AudioCaptureError(AudioCaptureErrorKind::invalidFormat));
    const auto other = std::make_exception_ptr(AudioCaptureError(AudioCaptureErrorKind::engineStartFailed));
    const QString permission = QStringLiteral(
        "System audio capture couldn't start. Check in the sound settings that the default output has a monitor "
        "source, and try again.");
    const QString unsupported = QStringLiteral("System audio capture returned an unsupported format.");
    auto formatter = [](const std::exception_ptr& e) {
        return UserFacingErrorFormatter::message(e, UserFacingErrorContext::recording);
    };
    using S = RecordingInputSource;
    // Failures of the system audio path share one sentence, but only if the chosen source includes
    // system audio; for the microphone the same error gets the formatter's general text.
    EXPECT_EQ(recorder->captureStartErrorMessage(system, S::dual), permission);
    EXPECT_EQ(recorder->captureStartErrorMessage(dual, S::systemAudio), permission);
    EXPECT_EQ(recorder->captureStartErrorMessage(system, S::microphone), formatter(system));
    EXPECT_EQ(recorder->captureStartErrorMessage(format, S::systemAudio), unsupported);
    EXPECT_EQ(recorder->captureStartErrorMessage(format, S::microphone), formatter(format));
    // An error with no special wording falls through to the formatter, even for a source with
    // system audio.
    EXPECT_EQ(recorder->captureStartErrorMessage(other, S::dual), formatter(other));
    language->setLanguage(SupportedLanguage::russian);
    // The language is looked up when the sentence is asked for, so the same recorder now answers
    // in Russian.
    EXPECT_EQ(recorder->captureStartErrorMessage(format, S::dual),
        QStringLiteral("Захват системного звука вернул неподдерживаемый формат."));
    EXPECT_TRUE(recorder->captureStartErrorMessage(dual, S::dual).startsWith(QStringLiteral("Не удалось запустить")));

    // A system source where no output can be recorded fails with its own error.
    std::exception_ptr unavailable;
    try {
        recorder->makeAudioCapture(S::systemAudio, false);
    } catch (...) {
        unavailable = std::current_exception();
    }
    // Catches the case where makeAudioCapture() did not throw, which the empty try block above
    // would let pass.
    ASSERT_TRUE(unavailable);
    try {
        std::rethrow_exception(unavailable);
    } catch (const Error& e) {
        // Type name and code identify the error, and the type name is "RecorderState" although a
        // Recorder method throws it.
        EXPECT_EQ(e.typeName(), QStringLiteral("RecorderState"));
        EXPECT_EQ(e.code(), 1);
    }
    // This error does not get the monitor source sentence, even for a system audio source; it
    // keeps the formatter's text.
    EXPECT_EQ(recorder->captureStartErrorMessage(unavailable, S::systemAudio), formatter(unavailable));
}
