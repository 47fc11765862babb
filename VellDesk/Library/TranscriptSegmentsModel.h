#pragma once

#include "Models/Segment.h"
#include "UI/KeyedRowsModel.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class LanguageManager;

struct TranscriptSegmentTraits {
    static const std::string& key(const Segment& segment) { return segment.id; }
    // Whether the two show the same row: the speaker, the person, the match
    // mark, the text and the start time.
    static bool showsSame(const Segment& held, const Segment& next);
    // The end and the confidence are not shown: they are taken as they are now.
    static void keep(Segment& held, Segment&& next) { held = std::move(next); }
};

// The segments of a saved transcript as the detail page shows them, one row
// each, updated row by row: a speaker assigned changes only the rows of that
// speaker, and a longer transcript inserts only its new lines. The texts are
// made when a row is painted or asked about.
class TranscriptSegmentsModel final : public ui::KeyedRowsModel<Segment, TranscriptSegmentTraits> {
public:
    enum Role {
        // The speaker as shown ("Speaker" when a chip has no name to show);
        // none when the row shows no speaker.
        kSpeakerRole = Qt::UserRole,
        // "MM:SS" of the start, or "--:--".
        kStartTimeRole,
        // The speaker is a chip through which it is assigned to a person.
        kHasChipRole,
        // The speaker is one of the user's people (drawn in the accent).
        kAssignedRole,
        // The speaker was matched to the person by the service (a mark after
        // the chip).
        kAutoAssignedRole,
        // The segment's id.
        kIdRole,
    };

    explicit TranscriptSegmentsModel(LanguageManager& language, QObject* parent = nullptr);

    // The recording the rows belong to; without one no row offers a chip.
    void setRecordingId(std::optional<QString> recordingId);
    const std::optional<QString>& recordingId() const { return m_recordingId; }

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Whether the row's speaker is a chip.
    bool hasChip(int row) const;
    // The speaker the row shows, in the current language; none without one.
    std::optional<QString> speakerText(int row) const;
    // The row of the segment, or -1.
    int rowOf(const std::string& segmentId) const;

private:
    LanguageManager& m_language;
    std::optional<QString> m_recordingId;
};

} // namespace vell
