#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

// How long after `elapsedMs` the fade leaves the level it has then: within
// a period, since every period passes through all its levels.
int msToLevelChange(qint64 elapsedMs)
{
    const int level = PulseModifier::levelAt(elapsedMs);
    qint64 at = elapsedMs + 1;
    while (PulseModifier::levelAt(at) == level && at - elapsedMs < 2 * PulseModifier::kHalfPeriodMs)
        ++at;
    return int(at - elapsedMs);
}

} // namespace

PulseModifier::PulseModifier(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A millisecond or two either way is not seen in a fade this slow, and
    // lets the frame share a wake-up with the application's other timers.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &PulseModifier::step);
    m_elapsed.start();
    scheduleNext();
    target->installEventFilter(this);
}

bool PulseModifier::isPulsing() const
{
    // Waiting counts: a minimised window keeps its widgets visible.
    return m_timer->isActive() || !m_target->isVisible() || m_target->window()->isMinimized();
}

bool PulseModifier::isStepping() const
{
    return m_timer->isActive();
}

double PulseModifier::opacityAt(qint64 elapsedMs)
{
    const qint64 period = 2 * kHalfPeriodMs;
    const qint64 at = elapsedMs % period;
    // Down in the first half, up in the second: the same curve played back.
    const double half = double(at < kHalfPeriodMs ? at : period - at) / kHalfPeriodMs;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(half);
    return 1.0 - (1.0 - kDimmedOpacity) * eased;
}

int PulseModifier::levelAt(qint64 elapsedMs)
{
    return int(std::lround(opacityAt(elapsedMs) * 255));
}

int PulseModifier::msToNextStep(qint64 elapsedMs)
{
    return std::max(kFrameMs, msToLevelChange(elapsedMs));
}

bool PulseModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden, or its window minimised (which hides the window's widgets),
    // nothing is drawn: the frames wait, and the fade goes on from where
    // the time has come when it shows again.
    if (watched == m_target) {
        if (event->type() == QEvent::Hide) {
            m_timer->stop();
        } else if (event->type() == QEvent::Show && !m_timer->isActive()) {
            m_level = levelAt(m_elapsed.elapsed());
            scheduleNext();
        }
    }
    return QObject::eventFilter(watched, event);
}

void PulseModifier::scheduleNext()
{
    m_timer->start(msToNextStep(m_elapsed.elapsed()));
}

void PulseModifier::step()
{
    const qint64 now = m_elapsed.elapsed();
    const int level = levelAt(now);
    if (level == m_level) {
        // Come a little early (a coarse timer may, by 5 % of its
        // interval), where the fade is slow: wait for the level itself.
        m_timer->start(msToLevelChange(now));
        return;
    }
    m_level = level;
    // Painted here and now: asking for it later would post an event and
    // wake the loop once more for each frame.
    m_target->repaint();
    m_timer->start(msToNextStep(now));
}

} // namespace vell

#include "moc_PulseModifier.cpp"
