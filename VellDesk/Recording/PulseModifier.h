#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives and is shown. Starts
// from full opacity when applied. The widget paints itself at `opacity()`
// (it is asked to repaint at each step); the steps come ten times a second,
// which a slow fade of a small dot does not need more of, where a widget
// composed through an effect would cost a render of it at every frame.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    explicit PulseModifier(QWidget* target);

    bool isPulsing() const;
    // The target's opacity now.
    double opacity() const { return m_opacity; }

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;
    static constexpr int kStepMs = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();

    QWidget* m_target = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_elapsed;
    double m_opacity = 1.0;
};

} // namespace vell
