#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

// Where the ease-in-out curve stands at `progress` of a half, and the
// progress at which it reaches `value`.
double eased(double progress)
{
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
}
double progressFor(double value)
{
    return value < 0.5 ? std::sqrt(value / 2) : 1.0 - std::sqrt((1.0 - value) / 2);
}

} // namespace

PulseModifier::PulseModifier(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A few milliseconds either way are not seen in a fade this slow, and
    // let the step share a wake-up with the application's other timers.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &PulseModifier::step);
    m_elapsed.start();
    scheduleNext();
    target->installEventFilter(this);
}

bool PulseModifier::isPulsing() const
{
    return m_timer->isActive() || (m_target && !m_target->isVisible());
}

double PulseModifier::opacityAt(qint64 elapsedMs)
{
    const qint64 period = 2 * kHalfPeriodMs;
    const qint64 at = elapsedMs % period;
    // Down in the first half, up in the second.
    const double half = double(at < kHalfPeriodMs ? at : at - kHalfPeriodMs) / kHalfPeriodMs;
    const double span = 1.0 - kDimmedOpacity;
    return at < kHalfPeriodMs ? 1.0 - span * eased(half) : kDimmedOpacity + span * eased(half);
}

int PulseModifier::msToNextStep(qint64 elapsedMs)
{
    // A step the timer brings a little early (a coarse timer may come 5 %
    // of its interval early, 8 ms of the longest step) counts as reached,
    // so that it is not followed by another a few milliseconds on; the
    // shortest steps, mid-fade, are 27 ms apart.
    constexpr int kSlackMs = 8;
    const qint64 at = elapsedMs % kHalfPeriodMs;
    qint64 halfStart = 0;
    qint64 from = at + kSlackMs;
    if (from >= kHalfPeriodMs) {
        halfStart = kHalfPeriodMs;
        from -= kHalfPeriodMs;
    }
    // The next of the equal shares of the fade not yet reached.
    const double reached = eased(double(from) / kHalfPeriodMs) * kStepsPerHalf;
    const double next = std::min<double>(kStepsPerHalf, std::floor(reached + 1e-9) + 1);
    const double due = double(halfStart) + progressFor(next / kStepsPerHalf) * kHalfPeriodMs;
    return std::max(1, int(std::ceil(due - double(at))));
}

bool PulseModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden, nothing is drawn: the steps wait, and the fade goes on from
    // where the time has come when it shows again.
    if (watched == m_target) {
        if (event->type() == QEvent::Hide)
            m_timer->stop();
        else if (event->type() == QEvent::Show && !m_timer->isActive())
            scheduleNext();
    }
    return QObject::eventFilter(watched, event);
}

void PulseModifier::scheduleNext()
{
    m_timer->start(msToNextStep(m_elapsed.elapsed()));
}

void PulseModifier::step()
{
    const double opacity = opacityAt(m_elapsed.elapsed());
    scheduleNext();
    if (std::fabs(opacity - m_opacity) < 1e-3)
        return;
    m_opacity = opacity;
    m_target->update();
}

} // namespace vell

#include "moc_PulseModifier.cpp"
