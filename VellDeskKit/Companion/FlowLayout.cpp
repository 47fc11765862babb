/*
 * Breaks items into left-to-right lines that fit a width, and reports the sizes and positions that
 * follow from it. itemSizes() collects the hints of the non-empty items; sizeFor() turns them into
 * the results of heightForWidth() and sizeHint(), and placementIn() into the corners that
 * setGeometry() applies. The two static functions walk the lines separately with the same break
 * test and line step, so a change in one must be made in the other, or the height asked for no
 * longer matches the lines placed.
 */
#include "Companion/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {

FlowLayout::FlowLayout(QWidget* parent, qreal spacing)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, so those still in it are deleted here; takeAt() returns null once
    // the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QSizeF FlowLayout::sizeFor(std::optional<qreal> proposedWidth, const std::vector<QSizeF>& itemSizes, qreal spacing)
{
    const qreal limit = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    for (const QSizeF& size : itemSizes) {
        // With a limit of 100, spacing 6 and items 40, 40 and 30 wide, all 20 high, x goes 0, 46,
        // 92; 92 + 30 passes 100, so the third item starts a line at y = 26 and the height is 46.
        // An item that ends exactly at the limit still fits. An infinite limit never breaks a
        // line.
        if (x + size.width() > limit) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    const qreal width = std::isfinite(limit) ? limit : x;
    return { width, y + lineHeight };
}

std::vector<QPointF> FlowLayout::placementIn(const QRectF& bounds, const std::vector<QSizeF>& itemSizes, qreal spacing)
{
    std::vector<QPointF> origins;
    origins.reserve(itemSizes.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal lineHeight = 0;
    const qreal maxX = bounds.left() + bounds.width();
    for (const QSizeF& size : itemSizes) {
        if (x + size.width() > maxX) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        origins.emplace_back(x, y);
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return origins;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

std::vector<QSizeF> FlowLayout::itemSizes() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(static_cast<std::size_t>(m_items.size()));
    for (QLayoutItem* item : m_items) {
        // Empty items, such as hidden widgets, take no room and no spacing. The result is then not
        // indexed like m_items.
        if (item->isEmpty())
            continue;
        sizes.emplace_back(item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    // Rounded up, so that a fractional height does not cut the last line.
    return static_cast<int>(std::ceil(sizeFor(static_cast<qreal>(width), itemSizes(), m_spacing).height()));
}

QSize FlowLayout::sizeHint() const
{
    const QSizeF size = sizeFor(std::nullopt, itemSizes(), m_spacing);
    return { static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())) };
}

QSize FlowLayout::minimumSize() const
{
    return { 0, 0 };
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const auto sizes = itemSizes();
    auto origins = placementIn(QRectF(rect), sizes, m_spacing);
    if (m_centred) {
        // Each line moves right by half the room it leaves.
        for (std::size_t first = 0; first < origins.size();) {
            std::size_t last = first;
            // Items of one line got their y from the same variable unchanged, so exact comparison
            // finds where the line ends.
            while (last + 1 < origins.size() && origins[last + 1].y() == origins[first].y())
                ++last;
            // In a rect 200 wide, a line ending 150 from the left leaves 50 and moves by 25. A
            // line that sticks out has negative room, and the max below keeps it at the left edge.
            const qreal room = rect.left() + rect.width() - (origins[last].x() + sizes[last].width());
            for (std::size_t i = first; i <= last; ++i)
                origins[i].rx() += std::max<qreal>(0, room / 2);
            first = last + 1;
        }
    }
    // Counts non-empty items only: the loop must skip by the same test as itemSizes(), or items
    // would get each other's places.
    std::size_t at = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QPointF origin = origins[at];
        const QSizeF size = sizes[at];
        ++at;
        // Every item keeps its own size: one wider than the line sticks out
        // past the right edge rather than being cut to it. What goes in a
        // narrow flow is made to fit it (a long suggestion wraps its words).
        item->setGeometry(
            QRect(QPoint(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y()))),
                QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())))));
    }
}

} // namespace vell
