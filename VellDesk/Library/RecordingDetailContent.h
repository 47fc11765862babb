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
class VellSectionHeader;
class WidthAdaptiveContainer;

// The scrolling body of the recording detail page: the summary section (the
// summary, its copy button, the progress and failures of the summary jobs,
// the "Generate Summary" card) and the transcript section (segment rows,
// built a screenful at a time as the page scrolls, or the placeholder text).
// Keeps no state of its own beyond the rows it has built: the segments stay
// in the view model.
class RecordingDetailContent final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowBatch = 12;

    RecordingDetailContent(SpeakerChipView::Environment environment, QWidget* parent = nullptr);

    void render(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    // Builds the next batch of transcript rows; false when all are built.
    bool buildMoreRows();
    int builtRowCount() const { return m_builtRows; }

Q_SIGNALS:
    void copyRequested(const QString& text, const QString& section);
    void generateSummaryRequested();
    void speakerAssigned(const RecordingDetail& detail);

private:
    void renderSummary(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    void renderTranscript(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
        const std::optional<QString>& copiedSection);
    // The segments the built rows show; none once the view model holds others.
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
    QWidget* m_rowsHolder;
    QVBoxLayout* m_rows;
    const RecordingDetailViewModel* m_source = nullptr;
    std::optional<std::uint64_t> m_shownGeneration;
    QString m_recordingId;
    int m_builtRows = 0;
};

} // namespace vell
