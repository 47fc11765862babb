#pragma once

#include "Core/AppStateTypes.h"

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace vell {

// Shown after a recording stops while it is being saved: "Saving
// transcript...", the duration and type, and the transcript so far (or a
// spinner while there is none yet).
class CompletedRecordingTransitionView final : public QWidget {
    Q_OBJECT
public:
    explicit CompletedRecordingTransitionView(const CompletedRecordingContext& transition, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }
    QLabel* durationLabel() const { return m_duration; }
    QLabel* typeLabel() const { return m_type; }
    // None while there is no transcript yet.
    QPlainTextEdit* transcriptView() const;
    // Shows another state of the recording being saved, in place.
    void setTransition(const CompletedRecordingContext& transition);
    bool isStacked() const { return m_stacked; }
    // "%02d:%02d" of whole minutes and the remaining seconds.
    static QString durationText(double seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int oneRowWidth() const;

    QBoxLayout* m_header = nullptr;
    QHBoxLayout* m_meta = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_type = nullptr;
    QStackedWidget* m_body = nullptr;
    QPlainTextEdit* m_transcript = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_finalizing = nullptr;
    bool m_stacked = false;
};

} // namespace vell
