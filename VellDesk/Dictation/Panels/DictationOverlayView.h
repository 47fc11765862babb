#pragma once

#include "Core/DictationEngine.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace vell {

class AppSettings;

// What the settings page says under a permission that waits for a restart
// (on this system, system audio after a test that heard nothing): two
// sentences joined by one space.
QString accessibilityRestartHint();

// The pill's content: the state's dot (its halo pulses while listening), the
// state's label, the live transcript in one line, the listening time, the
// hands-free badge and the cancel button. A dictation that failed shows its
// error instead: a red dot, "Dictation Error" and the whole message, the
// pill growing to fit it. It shows what it is given and redraws at once when
// the interface language changes. Widgets are named for tests
// ("dictation-overlay-...").
class DictationOverlayView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 52;
    static constexpr int kCornerRadius = 14;
    static constexpr int kInterimLimit = 60;

    struct Content {
        DictationEngine::State state = DictationEngine::State::idle;
        QString interimTranscript;
        double dictationDuration = 0;
        bool isHandsFree = false;
        // The failed dictation's message: shown in place of everything but the button.
        std::optional<QString> error = {};
        // A sentence for the moment (why a press started nothing), shown
        // whole under the state's label in place of the live transcript.
        std::optional<QString> notice = {};
    };

    explicit DictationOverlayView(AppSettings& appSettings, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return m_content; }
    // The state's dot colour; the accent is read afresh from the settings.
    QColor dotColor() const;
    // The dot as drawn: a state change on screen fades from the old colour
    // to the new one over 0.15 s (ease-in-out).
    QColor drawnDotColor() const;
    bool isHaloPulsing() const;
    // The height that shows the content whole: the pill's own, or more for a
    // long error message.
    int heightForContent() const;

    // A text longer than 60 user-perceived characters: its first 57 and "...".
    static QString interimText(const QString& text);
    // The interim line as drawn: cut with "…" where the pill is too narrow.
    QString shownInterimText() const;
    // Whole seconds as "m:ss"; minutes are not capped.
    static QString elapsedText(double seconds);

Q_SIGNALS:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppSettings& m_appSettings;
    Content m_content;
    QWidget* m_dot = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_interim = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_cancel = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_halo = 0;
    QVariantAnimation* m_stateFade = nullptr;
    std::optional<QColor> m_fadingColor;
};

} // namespace vell
