#include "Recording/PulseModifier.h"

#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>

namespace vell {

namespace {

constexpr int kPeriodMs = 2 * PulseModifier::kHalfPeriodMs;

using Lab = std::array<double, 3>;

double linear(int channel)
{
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// CIE L*a*b* of an sRGB colour, white point D65.
Lab lab(QColor colour)
{
    const double r = linear(colour.red());
    const double g = linear(colour.green());
    const double b = linear(colour.blue());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return { 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)) };
}

double distance(const Lab& a, const Lab& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

} // namespace

PulseModifier::PulseModifier(QWidget* target, QColor colour)
    : QObject(target)
    , m_target(target)
    , m_colour(colour)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A millisecond or two either way is not seen in a fade this slow, and
    // lets the frame share a wake-up with the application's other timers.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &PulseModifier::step);
    followBackground();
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
    const qint64 at = elapsedMs % kPeriodMs;
    // Down in the first half, up in the second: the same curve played back.
    const double half = double(at < kHalfPeriodMs ? at : kPeriodMs - at) / kHalfPeriodMs;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(half);
    return 1.0 - (1.0 - kDimmedOpacity) * eased;
}

int PulseModifier::levelAt(qint64 elapsedMs)
{
    return int(std::lround(opacityAt(elapsedMs) * 255));
}

QColor PulseModifier::drawnColour(QColor colour, QColor background, int level)
{
    const auto mix = [level](int over, int under) { return int(std::lround(under + (over - under) * level / 255.0)); };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
        mix(colour.blue(), background.blue()));
}

double PulseModifier::colourDifference(QColor a, QColor b)
{
    return distance(lab(a), lab(b));
}

std::vector<int> PulseModifier::frameTimes(QColor colour, QColor background)
{
    // What each level the fade passes through looks like.
    std::array<Lab, 256> looks {};
    for (int level = levelAt(kHalfPeriodMs); level <= 255; ++level)
        looks[level] = lab(drawnColour(colour, background, level));
    const auto moved = [&](int fromLevel, qint64 at) { return distance(looks[fromLevel], looks[levelAt(at)]); };

    // The way down: a frame no sooner than kFrameMs after the last, and
    // then at the last moment at which it shows no more than a just
    // noticeable change, which mid-fade is at once.
    std::vector<int> down { 0 };
    int shown = levelAt(0);
    for (int at = kFrameMs; at < kHalfPeriodMs; ++at) {
        if (at - down.back() < kFrameMs || levelAt(at) == shown || moved(shown, at + 1) <= kJustNoticeable)
            continue;
        down.push_back(at);
        shown = levelAt(at);
    }
    // The dimmest level is shown at the turn itself, which the way back
    // shares.
    if (kHalfPeriodMs - down.back() < kFrameMs)
        down.back() = kHalfPeriodMs;
    else
        down.push_back(kHalfPeriodMs);
    // The way up is the way down played back.
    std::vector<int> frames = down;
    for (auto it = down.rbegin() + 1; it != down.rend(); ++it)
        frames.push_back(kPeriodMs - *it);
    return frames;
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
            scheduleNext();
        } else if (event->type() == QEvent::PaletteChange) {
            followBackground();
        }
    }
    return QObject::eventFilter(watched, event);
}

void PulseModifier::followBackground()
{
    const QColor background = m_target->palette().color(QPalette::Window);
    if (background == m_background && !m_frames.empty())
        return;
    m_background = background;
    m_frames = frameTimes(m_colour, m_background);
}

void PulseModifier::scheduleNext()
{
    // The frame the fade is at, and the one after it. A timer may come a
    // little early or late (a coarse one by 5 % of its interval): within
    // half a frame of a frame's time it is that frame.
    const qint64 now = m_elapsed.elapsed();
    const qint64 periodStart = now - now % kPeriodMs;
    const qint64 late = now + kFrameMs / 2;
    qint64 current = periodStart;
    qint64 next = periodStart + kPeriodMs + m_frames[1];
    for (int at : m_frames) {
        if (periodStart + at > late) {
            next = periodStart + at;
            break;
        }
        current = periodStart + at;
    }
    m_level = levelAt(current);
    m_timer->start(int(next - now));
}

void PulseModifier::step()
{
    const int before = m_level;
    scheduleNext();
    // Painted here and now: asking for it later would post an event and
    // wake the loop once more for each frame.
    if (m_level != before)
        m_target->repaint();
}

} // namespace vell

#include "moc_PulseModifier.cpp"
