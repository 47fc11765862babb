#pragma once

#include "Models/RecordingDetail.h"
#include "Recording/SpeakerChipView.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vell {

class RecordingDetailViewModel;
class TranscriptSegmentsModel;
class TranscriptSegmentsView;
class VellSectionHeader;
class WidthAdaptiveContainer;

// The scrolling body of the recording detail page: the summary section (the
// summary, its copy button, the progress and failures of the summary jobs,
// the "Generate Summary" card) and the transcript section (the segment rows,
// or the placeholder text). The rows take a new transcript row by row, and
// only when what they show changed.
class RecordingDetailContent final : public QWidget {
    Q_OBJECT

public:
    RecordingDetailContent(SpeakerChipView::Environment environment, QWidget* parent = nullptr);

    void render(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    TranscriptSegmentsModel* segmentsModel() const { return m_segments; }
    TranscriptSegmentsView* segmentsView() const { return m_rowsView; }

Q_SIGNALS:
    void copyRequested(const QString& text, const QString& section);
    void generateSummaryRequested();
    void speakerAssigned(const RecordingDetail& detail);

private:
    void renderSummary(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    void renderTranscript(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    // The segments the rows show; none once the view model holds others.
    const std::vector<Segment>* shownSegments() const;

    SpeakerChipView::Environment m_env;
    QVBoxLayout* m_column;
    QWidget* m_summary = nullptr;
    QWidget* m_transcript;
    VellSectionHeader* m_transcriptTitle;
    WidthAdaptiveContainer* m_copyTranscript;
    QPushButton* m_copyTranscriptLabelled;
    QPushButton* m_copyTranscriptIcon;
    QLabel* m_placeholder;
    TranscriptSegmentsModel* m_segments;
    TranscriptSegmentsView* m_rowsView;
    const RecordingDetailViewModel* m_source = nullptr;
    std::optional<std::uint64_t> m_shownGeneration;
};

} // namespace vell
