#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <vector>

class QTimer;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives and is shown. Starts
// from full opacity when applied. The widget paints itself in `colour()` at
// `opacity()` on its window's background, and is asked to repaint, it
// alone, only when the eye would see the difference: what decides is the
// colour its pixels take on the screen, not the opacity. A frame comes
// either 30 ms after the last (mid-fade, where the colour moves quickly, so
// that the fade is seen as motion), or, where the curve is slow, just
// before the drawn colour would have moved by more than the least
// difference the eye tells apart (`kJustNoticeable`, in CIE L*a*b*): held
// for longer than a frame, no step is one that can be seen. Both turns of
// the fade are shown.
//
// A timer brings each frame when it is due, rather than the toolkit's
// animation timer sixty times a second: every frame is a wake-up, a repaint
// and a hand-over to the display, which is what a recording's window spends
// on the dot.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    PulseModifier(QWidget* target, QColor colour);

    bool isPulsing() const;
    // Whether a frame is waiting to come: not while the target is hidden,
    // nor while its window is minimised.
    bool isStepping() const;
    // The target's opacity now, at the level it was last painted at.
    double opacity() const { return m_level / 255.0; }
    QColor colour() const { return m_colour; }
    // When, within one period (0 to two half-periods, both ends included),
    // the frames of `colour` faded on `background` come.
    const std::vector<int>& frameTimes() const { return m_frames; }

    // The opacity of the fade `elapsedMs` after it started.
    static double opacityAt(qint64 elapsedMs);
    // The 8-bit alpha level of `opacityAt(elapsedMs)`.
    static int levelAt(qint64 elapsedMs);
    // What a pixel of `colour` laid at alpha `level` on `background` shows.
    static QColor drawnColour(QColor colour, QColor background, int level);
    // How far apart two colours are to the eye: the CIE 1976 colour
    // difference (ΔE*ab) of their L*a*b* values, sRGB and D65 white.
    static double colourDifference(QColor a, QColor b);
    static std::vector<int> frameTimes(QColor colour, QColor background);

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;
    static constexpr int kFrameMs = 30;
    // Two colours side by side that differ by less are taken for one.
    static constexpr double kJustNoticeable = 2.3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    void scheduleNext();
    void followBackground();

    QWidget* m_target = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_elapsed;
    QColor m_colour;
    QColor m_background;
    std::vector<int> m_frames;
    int m_level = 255;
};

} // namespace vell
