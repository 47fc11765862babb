#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives and is shown. Starts
// from full opacity when applied. The widget paints itself at `opacity()`,
// and is asked to repaint, it alone, only when the fade has moved on by at
// least one of the 255 levels a pixel's alpha can take, and never sooner
// than `kFrameMs` after the last time: mid-fade that is a frame every
// 30 ms, too quick for the eye to see the steps, and at the turns, where the
// curve barely moves, a frame at each level and none while the level holds.
// A timer brings each frame when it is due, rather than the toolkit's
// animation timer sixty times a second: every frame is a wake-up, a repaint
// and a hand-over to the display, which is what a recording's window spends
// on the dot.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    explicit PulseModifier(QWidget* target);

    bool isPulsing() const;
    // Whether a frame is waiting to come: not while the target is hidden,
    // nor while its window is minimised.
    bool isStepping() const;
    // The target's opacity now, at the level it was last painted at.
    double opacity() const { return m_level / 255.0; }
    // The opacity of the fade `elapsedMs` after it started.
    static double opacityAt(qint64 elapsedMs);
    // The 8-bit alpha level of `opacityAt(elapsedMs)`.
    static int levelAt(qint64 elapsedMs);
    // How long after a frame at `elapsedMs` the next one is due.
    static int msToNextStep(qint64 elapsedMs);

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;
    static constexpr int kFrameMs = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    void scheduleNext();

    QWidget* m_target = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_elapsed;
    int m_level = 255;
};

} // namespace vell
