#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;
class QWidget;

namespace vell {

// Fades a widget between full opacity and 0.4 and back, 0.8 s each way with
// an ease-in-out curve, for as long as the widget lives. Starts from full
// opacity when applied.
class PulseModifier final : public QObject {
    Q_OBJECT
public:
    explicit PulseModifier(QWidget* target);

    bool isPulsing() const;
    // The target's opacity now.
    double opacity() const;

    static constexpr double kDimmedOpacity = 0.4;
    static constexpr int kHalfPeriodMs = 800;

private:
    QPointer<QGraphicsOpacityEffect> m_effect;
    QSequentialAnimationGroup* m_animation = nullptr;
};

} // namespace vell
