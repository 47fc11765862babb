/*
 * Brings stored and streamed citations into one shape, then orders them and builds their label.
 * The two factories fill the fields; text() looks the title up afresh in the recordings it is
 * given.
 */
#include "Companion/CitationDisplay.h"

#include "Companion/CompanionText.h"

#include <algorithm>

namespace vell {

CitationDisplay CitationDisplay::fromStored(const CompanionCitation& citation)
{
    // Missing ids become empty strings, and without a start time text() shows no position.
    return { citation.citationIndex, citation.segmentId.value_or(std::string()),
        citation.recordingId.value_or(std::string()), std::nullopt };
}

CitationDisplay CitationDisplay::fromStream(const CompanionStreamCitation& citation)
{
    return { citation.index, citation.segmentId, citation.recordingId, citation.startMs };
}

QString CitationDisplay::text(const std::vector<Recording>& recordings, bool russian) const
{
    //: Assistant chat: name of a cited recording that has no title (a noun)
    QString title = companiontext::texts(russian).translate("CitationDisplay", "Recording");
    const auto found = std::find_if(recordings.begin(), recordings.end(),
        [this](const Recording& recording) { return recording.id == recordingId; });
    if (found != recordings.end() && found->title)
        title = QString::fromStdString(*found->title);
    // Both values go in with one arg() call, so a title that itself contains "%1" is left as it
    // is.
    QString result = QStringLiteral("[%1] %2").arg(QString::number(index), title);
    if (startMs) {
        // 125000 ms gives 2 and 5, shown as 2:05. Hours are not split off: 3725000 ms shows as
        // 62:05.
        const std::int64_t minutes = *startMs / 60000;
        const std::int64_t seconds = (*startMs / 1000) % 60;
        result += QStringLiteral(" · ")
            + QString::asprintf("%d:%02d", static_cast<int>(minutes), static_cast<int>(seconds));
    }
    return result;
}

std::vector<CitationDisplay> CitationDisplay::sorted(std::vector<CitationDisplay> citations)
{
    std::stable_sort(citations.begin(), citations.end(),
        [](const CitationDisplay& a, const CitationDisplay& b) { return a.index < b.index; });
    return citations;
}

} // namespace vell
