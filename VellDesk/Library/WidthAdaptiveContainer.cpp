/*
 * Measures the arrangements' size hints against the container's own width on each add, resize or
 * explicit refit, shows one, and asks its layout for the first one's width while accepting the
 * last one's.
 */
#include "Library/WidthAdaptiveContainer.h"

#include <QResizeEvent>

namespace vell {

WidthAdaptiveContainer::WidthAdaptiveContainer(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WidthAdaptiveContainer::addArrangement(QWidget* arrangement)
{
    // Reparenting hides the widget; refit() shows it again if chosen.
    arrangement->setParent(this);
    m_arrangements.push_back(arrangement);
    refit();
}

QWidget* WidthAdaptiveContainer::current() const
{
    return m_current;
}

void WidthAdaptiveContainer::refit()
{
    // The fallback when none fits: with preferred widths 300, 200 and 120, a width of 250 picks
    // the second, and 100 the last, narrowed to 100.
    QWidget* chosen = m_arrangements.empty() ? nullptr : m_arrangements.back();
    for (QWidget* arrangement : m_arrangements) {
        if (arrangement->sizeHint().width() <= width()) {
            chosen = arrangement;
            break;
        }
    }
    for (QWidget* arrangement : m_arrangements)
        arrangement->setVisible(arrangement == chosen);
    if (chosen)
        chosen->setGeometry(0, 0, std::min(width(), chosen->sizeHint().width()), height());
    if (chosen != m_current) {
        m_current = chosen;
        updateGeometry();
    }
}

QSize WidthAdaptiveContainer::sizeHint() const
{
    // Asks for room for the preferred arrangement; shows less when given less.
    if (m_arrangements.empty())
        return {};
    // The tallest arrangement sets the height, so switching doesn't change it.
    QSize hint = m_arrangements.front()->sizeHint();
    for (QWidget* arrangement : m_arrangements)
        hint.setHeight(std::max(hint.height(), arrangement->sizeHint().height()));
    return hint;
}

QSize WidthAdaptiveContainer::minimumSizeHint() const
{
    if (m_arrangements.empty())
        return {};
    // Taking the last one's width lets a layout squeeze the container until refit() reaches it.
    QSize hint = m_arrangements.back()->sizeHint();
    hint.setHeight(sizeHint().height());
    return hint;
}

void WidthAdaptiveContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refit();
}

} // namespace vell

#include "moc_WidthAdaptiveContainer.cpp"
