/*
 * Serves saved transcript segments to views as rows, building each text when a role is asked for.
 * The chip and speaker rules live in hasChip and speakerText, which data reuses, so display,
 * accessibility and direct calls agree. Rows come from the keyed base class, and the recording id
 * held beside them decides whether chips are offered at all.
 */
#include "Library/TranscriptSegmentsModel.h"

#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"

#include <QCoreApplication>
#include <QStringList>

namespace vell {

namespace {

struct TranscriptSegmentsModelTr {
    Q_DECLARE_TR_FUNCTIONS(TranscriptSegmentsModel)
};

} // namespace

// Whatever segment field a role of data reads must be compared here; one left out could change
// without counting as a different row.
bool TranscriptSegmentTraits::showsSame(const Segment& held, const Segment& next)
{
    return held.id == next.id && held.speaker == next.speaker && held.rawLabel == next.rawLabel
        && held.personId == next.personId && held.displayName == next.displayName
        && held.autoAssigned == next.autoAssigned && held.matchConfidence == next.matchConfidence
        && held.content == next.content && held.startMs == next.startMs;
}

TranscriptSegmentsModel::TranscriptSegmentsModel(LanguageManager& language, QObject* parent)
    : KeyedRowsModel(parent)
    , m_language(language)
{
}

void TranscriptSegmentsModel::setRecordingId(std::optional<QString> recordingId)
{
    if (recordingId == m_recordingId)
        return;
    m_recordingId = std::move(recordingId);
    // hasChip depends on the id, which is no part of a segment, so showsSame cannot notice this
    // change.
    touchAll();
}

bool TranscriptSegmentsModel::hasChip(int row) const
{
    const Segment* segment = rowAt(row);
    if (!segment || !m_recordingId)
        return false;
    // A present but empty raw label does not fall back to the speaker.
    const std::optional<std::string>& label = segment->rawLabel ? segment->rawLabel : segment->speaker;
    // With speaker "S1", a missing raw label gives a chip and an empty one gives none.
    return label && !label->empty();
}

// Tries the segment's own display label, then the generic word if the row has a chip, then
// nothing. The language is read on each call.
std::optional<QString> TranscriptSegmentsModel::speakerText(int row) const
{
    const Segment* segment = rowAt(row);
    if (!segment)
        return std::nullopt;
    const std::string code = recordingview::labelLanguageCode(m_language).toStdString();
    if (const auto label = segment->speakerDisplayLabel(code))
        return QString::fromStdString(*label);
    if (hasChip(row))
        //: The label of a transcript paragraph whose speaker has no name.
        return TranscriptSegmentsModelTr::tr("Speaker");
    return std::nullopt;
}

// Linear scan by id. Row numbers shift as rows come and go, so the view keeps ids and asks again.
int TranscriptSegmentsModel::rowOf(const std::string& segmentId) const
{
    const auto& segments = rows();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].id == segmentId)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant TranscriptSegmentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.parent().isValid())
        return {};
    const int row = index.row();
    const Segment* segment = rowAt(row);
    if (!segment)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(segment->content);
    case Qt::AccessibleTextRole: {
        QStringList spoken;
        // A named speaker gives "Anna, 01:05, Hello"; without one the line starts at the time.
        if (const auto speaker = speakerText(row))
            spoken << *speaker;
        spoken << QString::fromStdString(segment->formattedStartTime()) << QString::fromStdString(segment->content);
        return spoken.join(QStringLiteral(", "));
    }
    case kSpeakerRole: {
        const auto speaker = speakerText(row);
        // An invalid variant, not an empty string, tells the delegate to leave no room for a
        // speaker.
        return speaker ? QVariant(*speaker) : QVariant();
    }
    case kStartTimeRole:
        return QString::fromStdString(segment->formattedStartTime());
    case kHasChipRole:
        return hasChip(row);
    case kAssignedRole:
        return segment->personId.has_value();
    case kAutoAssignedRole:
        return segment->autoAssigned;
    case kIdRole:
        return QString::fromStdString(segment->id);
    default:
        return {};
    }
}

Qt::ItemFlags TranscriptSegmentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vell
