/*
 * Pure functions that turn a recording's detail, job states and backup manifest into the words,
 * symbols and keys a page shows. Nothing is kept between calls, so a caller asks again whenever
 * the data or the interface language changes. Job statuses are compared as raw strings, and one
 * that no branch names falls through to a default. Texts from the data pass through one UTF-8
 * conversion, while fixed wording goes through the translator at the moment of the call.
 */
#include "Library/RecordingDetailTexts.h"

#include "Backup/RecordingBackupStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Models/RecordingStatus.h"
#include "Recording/RecordingViewText.h"

#include <QStringList>

namespace vell {

namespace {

// Reads the bytes as UTF-8, so names and titles outside ASCII survive the conversion.
QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QString joined(const std::vector<std::string>& items, const QString& separator)
{
    QStringList parts;
    for (const std::string& item : items)
        parts << fromStd(item);
    return parts.join(separator);
}

} // namespace

// Both waiting and running count as active. Any other string, an unknown one included, counts as
// not active, so a status added later has to be listed here before buttons lock for it.
bool RecordingDetailTexts::isActiveJob(const std::string& status)
{
    return status == "queued" || status == "running";
}

// Picks between two buttons with different object names. Only "succeeded" gives the play button.
// With no audio, or with audio in any other status, the create button is returned in its idle,
// busy or retry form.
RecordingDetailTexts::AudioControl RecordingDetailTexts::summaryAudioControl(
    const RecordingDetail& detail, bool creatingMark, bool downloading, bool playing)
{
    const bool ready = detail.summaryAudio && detail.summaryAudio->status == "succeeded";
    if (ready) {
        // A download disables the button and takes the text first, but the symbol looks at
        // `playing` alone: downloading and not playing gives "Loading Audio" beside "play.fill".
        AudioControl play { QStringLiteral("recording-detail-summary-audio-play-button"), {}, {}, !downloading };
        play.symbol = playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
        play.text = downloading ? LibraryTr::tr("Loading Audio")
            : playing           ? LibraryTr::tr("Stop Audio")
                                : LibraryTr::tr("Play Audio");
        return play;
    }
    // The mark counts as creating even when the detail holds no audio job. With the mark set and
    // an old status of "failed", the button is disabled and reads "Creating Audio", while the
    // symbol is still "arrow.clockwise".
    const bool creating = creatingMark || (detail.summaryAudio && isActiveJob(detail.summaryAudio->status));
    const bool failed = detail.summaryAudio && detail.summaryAudio->status == "failed";
    AudioControl create { QStringLiteral("recording-detail-summary-audio-create-button"), {}, {}, !creating };
    create.symbol = failed ? QStringLiteral("arrow.clockwise") : QStringLiteral("waveform");
    create.text = creating ? LibraryTr::tr("Creating Audio")
        : failed           ? LibraryTr::tr("Try Audio Again")
                           : LibraryTr::tr("Create Audio");
    return create;
}

bool RecordingDetailTexts::summaryGenerationActive(
    const RecordingDetail& detail, const std::optional<QString>& inFlightId)
{
    // An empty `inFlightId` equals no id, so with nothing in flight the answer rests on the job
    // status alone. An id of another recording does not match either.
    return inFlightId == fromStd(detail.id)
        || (detail.summaryGeneration && isActiveJob(detail.summaryGeneration->status));
}

bool RecordingDetailTexts::summaryGenerationFailed(const RecordingDetail& detail)
{
    return detail.summaryGeneration && detail.summaryGeneration->status == "failed";
}

bool RecordingDetailTexts::summaryAudioActive(const RecordingDetail& detail, const std::optional<QString>& inFlightId)
{
    return inFlightId == fromStd(detail.id) || (detail.summaryAudio && isActiveJob(detail.summaryAudio->status));
}

bool RecordingDetailTexts::summaryAudioFailed(const RecordingDetail& detail)
{
    return detail.summaryAudio && detail.summaryAudio->status == "failed";
}

// No state at all means the job has not been reported yet. Only two stages of a running job have
// their own wording; any other stage or status ends at the general sentence.
QString RecordingDetailTexts::generationProgressText(const std::optional<SummaryGenerationState>& state)
{
    if (!state)
        return LibraryTr::tr("Starting summary generation...");
    if (state->status == "queued")
        return LibraryTr::tr("Summary generation is queued.");
    if (state->status == "running" && state->stage == "preparing_transcript")
        return LibraryTr::tr("Preparing transcript...");
    if (state->status == "running" && state->stage == "saving_summary")
        return LibraryTr::tr("Saving summary...");
    return LibraryTr::tr("Generating summary...");
}

// A message made only of whitespace counts as missing, so the user never gets a blank error line.
QString RecordingDetailTexts::generationFailureText(const std::optional<SummaryGenerationState>& state)
{
    if (state && state->errorMessage) {
        const QString trimmed = fromStd(*state->errorMessage).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return LibraryTr::tr("Summary generation failed.");
}

QString RecordingDetailTexts::audioProgressText(const std::optional<SummaryAudioState>& state)
{
    // The job's own message is passed on unchanged, even when empty. The fixed text stands in only
    // when there is no state.
    return state ? fromStd(state->message) : LibraryTr::tr("Creating summary audio...");
}

QString RecordingDetailTexts::audioFailureText(const SummaryAudioState& state)
{
    return state.errorMessage ? fromStd(*state.errorMessage) : LibraryTr::tr("Summary audio generation failed.");
}

// Active wins over failed, so a retry that is under way reads "Generating Summary" rather than
// "Try Again".
QString RecordingDetailTexts::generateButtonTitle(bool active, bool failed)
{
    if (active)
        return LibraryTr::tr("Generating Summary");
    if (failed)
        return LibraryTr::tr("Try Again");
    return LibraryTr::tr("Generate Summary");
}

// Builds plain text from the parts that exist and skips empty lists. Each later part begins with
// its own newline, which together with the joining newline leaves a blank line between parts:
// summary "A", points "x" and "y" and topic "t" give "A", a blank line, "Key Points:", the two
// bullets, a blank line, then "Topics: t".
QString RecordingDetailTexts::summaryCopyText(const Summary& summary)
{
    QStringList parts;
    if (summary.summary)
        parts << fromStd(*summary.summary);
    if (summary.keyPoints && !summary.keyPoints->empty()) {
        QStringList points;
        for (const std::string& point : *summary.keyPoints)
            points << QStringLiteral("\u2022 ") + fromStd(point);
        parts << QStringLiteral("\n") + LibraryTr::tr("Key Points") + QStringLiteral(":\n")
                + points.join(QLatin1Char('\n'));
    }
    if (summary.topics && !summary.topics->empty())
        //: Copied summary text: label before the list of topics
        parts << QStringLiteral("\n") + LibraryTr::tr("Topics") + QStringLiteral(": ")
                + joined(*summary.topics, QStringLiteral(", "));
    if (summary.peopleMentioned && !summary.peopleMentioned->empty())
        //: Copied summary text: label before the list of people mentioned
        parts << QStringLiteral("\n") + LibraryTr::tr("People") + QStringLiteral(": ")
                + joined(*summary.peopleMentioned, QStringLiteral(", "));
    return parts.join(QLatin1Char('\n'));
}

QString RecordingDetailTexts::transcriptCopyText(const std::vector<Segment>& segments, const LanguageManager& language)
{
    // The language for speaker labels is worked out once, so all lines of one copy use the same
    // one.
    const std::string code = recordingview::labelLanguageCode(language).toStdString();
    //: The label of a transcript paragraph whose speaker has no name.
    const QString fallback = LibraryTr::tr("Speaker");
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(segments.size()));
    for (const Segment& segment : segments) {
        const auto label = segment.speakerDisplayLabel(code);
        // The three values go in through a single `arg` call, which replaces all the markers in
        // one pass. With chained calls, a "%2" inside a speaker's name would be taken for a
        // marker.
        lines << QStringLiteral("[%1, %2] %3")
                     .arg(label ? fromStd(*label) : fallback, fromStd(segment.formattedStartTime()),
                         fromStd(segment.content));
    }
    return lines.join(QLatin1Char('\n'));
}

// The checks run from the most specific to the most general, and the first match wins. The
// manifest matters only in the localBackup state; without one, the last sentence is used.
QString RecordingDetailTexts::transcriptPlaceholder(
    DetailTranscriptState state, const std::optional<RecordingBackupManifest>& manifest)
{
    if (state == DetailTranscriptState::processing)
        return LibraryTr::tr("Transcript is processing and will appear here automatically.");
    if (state != DetailTranscriptState::localBackup)
        return LibraryTr::tr("No transcript yet.");
    // Signing in comes before the other manifest checks, so a manifest that also counts as a
    // permanent failure still asks the user to sign in.
    if (manifest && manifest->requiresAuthentication())
        return LibraryTr::tr("Sign in again to sync this recording.");
    if (manifest && manifest->isPermanentFailure())
        return LibraryTr::tr("This recording needs attention before it can sync.");
    if (manifest && manifest->isServerProcessing())
        return LibraryTr::tr("Audio is stored on this computer while server processing finishes.");
    // Still marked as in capture, though nothing records into it: saving it
    // at the end failed (a full disk), and the connection has nothing to do
    // with what it waits for.
    if (manifest && manifest->syncState == RecordingBackupSyncState::localRecording
        && !RecordingBackupStore::isRecordingInThisProcess(QString::fromStdString(manifest->recordingId)))
        return LibraryTr::tr(
            "This recording is stored on this computer and will sync once VellDesk can finish saving it. Make sure "
            "the disk has free space.");
    return LibraryTr::tr("This recording is stored on this computer and will sync when the connection is available.");
}

// Whole minutes and the remainder, with the seconds padded to two digits: 65 gives "1:05" and 3725
// gives "62:05". Zero and negative lengths give none, as a missing length does.
std::optional<QString> RecordingDetailTexts::durationText(const std::optional<std::int64_t>& seconds)
{
    if (!seconds || *seconds < 1)
        return std::nullopt;
    return QString::asprintf(
        "%lld:%02lld", static_cast<long long>(*seconds / 60), static_cast<long long>(*seconds % 60));
}

// Only "markdown" differs from its extension; any other format name is used as the extension
// itself.
QString RecordingDetailTexts::exportExtension(const QString& format)
{
    return format == QLatin1String("markdown") ? QStringLiteral("md") : format;
}

// A slash would be read as a folder separator in a path. The title "Q1/Q2" exported as "markdown"
// becomes "Q1_Q2.md", and without a title the name is "recording.md".
QString RecordingDetailTexts::exportFileName(const std::optional<std::string>& title, const QString& format)
{
    QString base = title ? fromStd(*title) : QStringLiteral("recording");
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base + QLatin1Char('.') + exportExtension(format);
}

QString RecordingDetailTexts::exportLocale(const LanguageManager& language)
{
    return language.locale().language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

// The parts are joined with "-", and "none" fills those that are not known, so the key is never
// empty. Recording "r1" without a detail gives "r1-none-none-none". A change in any part gives a
// different key, which is how a caller notices that the job has moved on.
QString RecordingDetailTexts::refreshKey(const QString& recordingId, const std::optional<RecordingDetail>& detail)
{
    const QString none = QStringLiteral("none");
    QString status = none;
    QString generation = none;
    QString stage = none;
    if (detail) {
        // Finds the status's serialized name by searching the enum's table. A value the table
        // lacks leaves "none".
        for (const auto& [value, raw] : json::EnumStrings<RecordingStatus>::values) {
            if (value == detail->status)
                status = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
        }
        if (detail->summaryGeneration) {
            generation = fromStd(detail->summaryGeneration->status);
            stage = fromStd(detail->summaryGeneration->stage);
        }
    }
    return recordingId + QLatin1Char('-') + status + QLatin1Char('-') + generation + QLatin1Char('-') + stage;
}

} // namespace vell
