#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QEvent>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>
#include <utility>

namespace vell {

PulseModifier::PulseModifier(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    // Down, then up the same way: the fade with its reverse, repeated.
    auto* fade = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : { std::pair { 1.0, kDimmedOpacity }, std::pair { kDimmedOpacity, 1.0 } }) {
        auto* half = new QVariantAnimation(fade);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(kHalfPeriodMs);
        half->setEasingCurve(QEasingCurve::InOutQuad);
        connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { apply(value.toDouble()); });
        fade->addAnimation(half);
    }
    fade->setLoopCount(-1);
    m_fade = fade;
    target->installEventFilter(this);
    if (target->isVisible())
        m_fade->start();
}

bool PulseModifier::isPulsing() const
{
    return m_fade->state() == QAbstractAnimation::Running || (m_target && !m_target->isVisible());
}

bool PulseModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden, nothing is drawn and the toolkit's timer need not wake for it.
    if (watched == m_target) {
        if (event->type() == QEvent::Hide && m_fade->state() == QAbstractAnimation::Running)
            m_fade->pause();
        else if (event->type() == QEvent::Show && m_fade->state() == QAbstractAnimation::Paused)
            m_fade->resume();
        else if (event->type() == QEvent::Show && m_fade->state() == QAbstractAnimation::Stopped)
            m_fade->start();
    }
    return QObject::eventFilter(watched, event);
}

void PulseModifier::apply(double opacity)
{
    const bool atEnd = opacity <= kDimmedOpacity + 1e-9 || opacity >= 1.0 - 1e-9;
    const double moved = std::fabs(opacity - m_opacity);
    if (moved < 1e-9 || (moved < kRepaintStep && !atEnd))
        return;
    m_opacity = opacity;
    m_target->update();
}

} // namespace vell

#include "moc_PulseModifier.cpp"
