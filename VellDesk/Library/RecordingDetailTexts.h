#pragma once

#include "Backup/RecordingBackupManifest.h"
#include "Library/DetailTranscriptState.h"
#include "Models/RecordingDetail.h"

#include <QString>
#include <optional>
#include <vector>

namespace vell {

class LanguageManager;

// The texts and choices of the recording detail page that follow from the
// shown detail alone, in the current interface language.
struct RecordingDetailTexts final {
    // What the summary-audio control of the actions bar shows.
    struct AudioControl {
        QString objectName;
        QString text;
        QString symbol;
        bool enabled = true;
    };
    // The play button while the audio is ready, else the create button.
    static AudioControl summaryAudioControl(
        const RecordingDetail& detail, bool creatingMark, bool downloading, bool playing);

    static bool isActiveJob(const std::string& status);
    static bool summaryGenerationActive(const RecordingDetail& detail, const std::optional<QString>& inFlightId);
    static bool summaryGenerationFailed(const RecordingDetail& detail);
    static bool summaryAudioActive(const RecordingDetail& detail, const std::optional<QString>& inFlightId);
    static bool summaryAudioFailed(const RecordingDetail& detail);

    static QString generationProgressText(const std::optional<SummaryGenerationState>& state);
    static QString generationFailureText(const std::optional<SummaryGenerationState>& state);
    static QString audioProgressText(const std::optional<SummaryAudioState>& state);
    static QString audioFailureText(const SummaryAudioState& state);
    static QString generateButtonTitle(bool active, bool failed);

    static QString summaryCopyText(const Summary& summary);
    // One "[speaker, mm:ss] words" line per segment.
    static QString transcriptCopyText(const std::vector<Segment>& segments, const LanguageManager& language);
    static QString transcriptPlaceholder(
        DetailTranscriptState state, const std::optional<RecordingBackupManifest>& manifest);

    // "m:ss" with minutes uncapped; none below one second.
    static std::optional<QString> durationText(const std::optional<std::int64_t>& seconds);
    // The file name offered for an export: the title (or "recording") with
    // "/" as "_", and the format's extension.
    static QString exportFileName(const std::optional<std::string>& title, const QString& format);
    static QString exportExtension(const QString& format);
    // "ru" for a Russian interface (or a Russian system when following it), else "en".
    static QString exportLocale(const LanguageManager& language);
    // The key the page's refresh follows: id, status, generation status and stage.
    static QString refreshKey(const QString& recordingId, const std::optional<RecordingDetail>& detail);
};

} // namespace vell
