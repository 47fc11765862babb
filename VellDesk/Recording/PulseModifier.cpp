#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace vell {

PulseModifier::PulseModifier(QWidget* target)
    : QObject(target)
{
    m_effect = new QGraphicsOpacityEffect(target);
    m_effect->setOpacity(1.0);
    target->setGraphicsEffect(m_effect);
    m_animation = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : { std::pair { 1.0, kDimmedOpacity }, std::pair { kDimmedOpacity, 1.0 } }) {
        auto* half = new QPropertyAnimation(m_effect, "opacity", m_animation);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(kHalfPeriodMs);
        half->setEasingCurve(QEasingCurve::InOutQuad);
        m_animation->addAnimation(half);
    }
    m_animation->setLoopCount(-1);
    m_animation->start();
}

bool PulseModifier::isPulsing() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

double PulseModifier::opacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

} // namespace vell
