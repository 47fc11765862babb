#pragma once

#include "Models/RecordingDetail.h"
#include "Recording/SpeakerChipView.h"

#include <QListView>
#include <QPointer>
#include <map>
#include <string>

class QLabel;

namespace vell {

class TranscriptSegmentsModel;

// The rows of a saved transcript inside the detail page's scrolling body: the
// list is as tall as its rows and leaves the scrolling to the page, so the
// summary above it and the rows scroll as one. Rows are laid out a batch at a
// time and only the rows on screen are painted. Each row shows who spoke (a
// chip through which the speaker is assigned to a person), when, and the
// wrapped text. The chip of a row becomes a real button where the user
// points at it, clicks it or presses Space or Return on its row, and the
// text under the pointer becomes selectable text; whole rows can be
// selected and copied with the copy shortcut.
class TranscriptSegmentsView final : public QListView {
    Q_OBJECT
public:
    TranscriptSegmentsView(
        TranscriptSegmentsModel& model, SpeakerChipView::Environment environment, QWidget* parent = nullptr);

    TranscriptSegmentsModel& segments() const { return m_model; }
    // Where the row's chip is, in the viewport's coordinates; empty without one.
    QRect chipRect(int row) const;
    // The row's chip button, made when first asked; none when the row has no chip.
    SpeakerChipView* chipFor(int row);
    // The row's chip button when it exists.
    SpeakerChipView* existingChip(int row) const;
    int chipCount() const;
    // The selectable text laid over the row under the pointer, so that part
    // of a row's text can be selected and copied; none while it shows no row.
    QLabel* textOverlay() const { return m_textOverlay; }
    // Lays the selectable text over the row (as when the pointer comes over
    // its text); false when the row is not laid out.
    bool overlayText(int row);
    bool isTextOverlaid(int row) const;
    // The selected rows as the transcript's copy text, in the rows' order.
    QString selectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The service answered an assignment with the whole recording.
    void speakerAssigned(const RecordingDetail& detail);
    void copyRequested(const QString& text);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    // The row whose chip is at `point` (viewport coordinates), or -1.
    int chipRowAt(const QPoint& point) const;
    // Removes the chips of rows that show something else now, or are gone.
    void dropChips(int first, int last);
    void dropAllChips();
    // Removes the chips nobody uses (not pointed at, no popover, no request)
    // but `kept`; a chip goes on the next turn, never inside its own signal.
    void releaseIdleChips(const SpeakerChipView* kept = nullptr);
    void placeChips();
    // Tells the rows' delegate which parts of rows the chips and the
    // selectable text draw.
    void coverChanged();
    void placeTextOverlay();
    // Takes the selectable text away, unless part of it is selected (then
    // only when `evenSelected`).
    void hideTextOverlay(bool evenSelected);

    TranscriptSegmentsModel& m_model;
    SpeakerChipView::Environment m_env;
    std::map<std::string, QPointer<SpeakerChipView>> m_chips;
    QLabel* m_textOverlay = nullptr;
    // The segment whose text the overlay shows.
    std::string m_overlaidId;
    int m_shownHeight = -1;
};

} // namespace vell
