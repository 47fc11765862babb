#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives and is shown. Starts
// from full opacity when applied. The widget paints itself at `opacity()`,
// and is asked to repaint, it alone, each time the curve has moved on by an
// equal share of the fade, `kStepsPerHalf` of them each way (0.04 of
// opacity, which a 12-pixel dot does not show as a step): the curve's slow
// turns take no more repaints than its middle. A timer brings each step
// when it is due, rather than the toolkit's animation timer sixty times a
// second: the wake-ups and repaints are what a recording's window spends
// on the dot.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    explicit PulseModifier(QWidget* target);

    bool isPulsing() const;
    // The target's opacity now.
    double opacity() const { return m_opacity; }
    // The opacity of the fade `elapsedMs` after it started.
    static double opacityAt(qint64 elapsedMs);
    // How long after `elapsedMs` the fade reaches its next step.
    static int msToNextStep(qint64 elapsedMs);

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;
    static constexpr int kStepsPerHalf = 15;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    void scheduleNext();

    QWidget* m_target = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_elapsed;
    double m_opacity = 1.0;
};

} // namespace vell
