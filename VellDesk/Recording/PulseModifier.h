#pragma once

#include <QObject>

class QAbstractAnimation;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives and is shown. The
// fade starts from full opacity when the widget is first shown, and waits
// while it is hidden. The widget paints itself at `opacity()`, following the
// toolkit's animation frames: it is asked, and it alone, to repaint once the
// opacity has moved on by `kRepaintStep` since its last repaint, and at each
// end of the fade. A repaint costs the window far more than a frame of the
// timer (on X most of it in handing the pixels to the server), and a change
// of 0.04 in a 12-pixel dot does not show as a step.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    explicit PulseModifier(QWidget* target);

    bool isPulsing() const;
    // The target's opacity now.
    double opacity() const { return m_opacity; }

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;
    static constexpr double kRepaintStep = 0.04;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(double opacity);

    QWidget* m_target = nullptr;
    QAbstractAnimation* m_fade = nullptr;
    double m_opacity = 1.0;
};

} // namespace vell
