#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vell {

class AppState;
class RecorderState;
class PulseModifier;
class RecordingViewPresenter;
struct TranscriptChange;

// The screen of a recording in progress: a header with the pulsing status
// dot, status title, elapsed time and audio-source badge; banners while the
// live-transcription socket reconnects or live transcription is offline; the
// live transcript, which follows its end as it grows; and Discard,
// Pause/Resume and Stop. It only shows the recorder's state and calls its
// operations (stop through the application state).
class LiveRecordingView final : public QWidget {
    Q_OBJECT
public:
    LiveRecordingView(AppState& appState, RecordingViewPresenter& presenter, QWidget* parent = nullptr);

    enum class Dot { red, orange, spinner };
    Dot statusDot() const { return m_dot; }
    PulseModifier* dotPulse() const { return m_pulse; }
    QPlainTextEdit* transcriptView() const { return m_transcript; }
    QLabel* transcriptPlaceholder() const { return m_placeholder; }
    QLabel* statusTitle() const { return m_title; }
    QLabel* elapsedTime() const { return m_time; }
    QLabel* badgeText() const { return m_badgeText; }
    QLabel* badgeSymbol() const { return m_badgeSymbol; }
    // The committed part of the shown transcript, and the interim part.
    QString shownCommittedText() const;
    QString shownInterimText() const { return m_shownInterim; }

    // The Discard button's action: asks first, then discards the recording
    // the question was asked about, if it still runs.
    void requestDiscard();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The parts of the view, top to bottom.
    void buildHeader(QVBoxLayout* column);
    void buildBanners(QVBoxLayout* column);
    void buildControls(QVBoxLayout* column);
    void refresh();
    void refreshHeader();
    void refreshBanners();
    void refreshBadge();
    void refreshButtons();
    // After a change (followed to the end) or, without one, from scratch.
    void refreshTranscript(const TranscriptChange* change);
    void setDot(Dot dot);
    void togglePause();
    void stop();

    AppState& m_appState;
    RecorderState& m_recorder;
    RecordingViewPresenter& m_presenter;

    QHBoxLayout* m_header = nullptr;
    QWidget* m_dotWidget = nullptr;
    PulseModifier* m_pulse = nullptr;
    std::optional<Dot> m_shownDot;
    Dot m_dot = Dot::spinner;
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    qsizetype m_timeFittedLength = -1; // the length of the text the time label was fitted to
    QWidget* m_badge = nullptr;
    QLabel* m_badgeSymbol = nullptr;
    QLabel* m_badgeText = nullptr;

    QWidget* m_reconnectBanner = nullptr;
    QLabel* m_reconnectText = nullptr;
    QLabel* m_bufferedText = nullptr;
    QWidget* m_offlineBanner = nullptr;
    QLabel* m_offlineTitle = nullptr;
    QLabel* m_offlineDetail = nullptr;

    QPlainTextEdit* m_transcript = nullptr;
    QLabel* m_placeholder = nullptr;
    qsizetype m_shownCommittedLength = 0;
    QString m_shownInterim;

    QPushButton* m_discard = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
};

} // namespace vell
