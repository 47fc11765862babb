#pragma once

#include "Models/RecordingDetail.h"
#include "Models/Segment.h"
#include "Recording/SpeakerChipView.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace vell {

class LanguageManager;

// One segment of a saved transcript: who spoke, when, and what was said. A
// segment of a known recording with a speaker label shows the speaker as a
// chip through which the speaker is assigned to a person.
class SegmentRowView final : public QWidget {
    Q_OBJECT
public:
    SegmentRowView(Segment segment, std::optional<QString> recordingId, SpeakerChipView::AssignedHandler onAssigned,
        SpeakerChipView::Environment environment, QWidget* parent = nullptr);

    // The chip, when the row offers one.
    SpeakerChipView* speakerChip() const { return m_chip; }
    // The plain speaker text, when shown instead of a chip.
    QLabel* speakerText() const { return m_speakerText; }
    QLabel* startTime() const { return m_time; }
    QLabel* content() const { return m_content; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();

    Segment m_segment;
    SpeakerChipView::Environment m_env;
    SpeakerChipView* m_chip = nullptr;
    QLabel* m_speakerText = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_content = nullptr;
};

} // namespace vell
