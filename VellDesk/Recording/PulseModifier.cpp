#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace vell {

PulseModifier::PulseModifier(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, &PulseModifier::step);
    m_elapsed.start();
    m_timer->start();
    target->installEventFilter(this);
}

bool PulseModifier::isPulsing() const
{
    return m_timer->isActive() || (m_target && !m_target->isVisible());
}

bool PulseModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden, nothing is drawn: the steps wait, and the fade goes on from
    // where the time has come when it shows again.
    if (watched == m_target) {
        if (event->type() == QEvent::Hide)
            m_timer->stop();
        else if (event->type() == QEvent::Show && !m_timer->isActive())
            m_timer->start();
    }
    return QObject::eventFilter(watched, event);
}

void PulseModifier::step()
{
    const qint64 period = 2 * kHalfPeriodMs;
    const qint64 at = m_elapsed.elapsed() % period;
    // Down in the first half, up in the second, each eased in and out.
    const double half = double(at < kHalfPeriodMs ? at : at - kHalfPeriodMs) / kHalfPeriodMs;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(half);
    const double span = 1.0 - kDimmedOpacity;
    const double opacity = at < kHalfPeriodMs ? 1.0 - span * eased : kDimmedOpacity + span * eased;
    if (std::fabs(opacity - m_opacity) < 1e-3)
        return;
    m_opacity = opacity;
    m_target->update();
}

} // namespace vell

#include "moc_PulseModifier.cpp"
