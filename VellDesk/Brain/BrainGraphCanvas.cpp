/*
 * Turns a graph presentation and a layout into a flat list of paint items, replays that list with
 * QPainter, and finds the node under a click. Painting and clicking both fit the layout to the
 * widget's current size and use the same node radius, so the hit areas follow what is drawn. The
 * order of the list is the paint order: lines, nodes, then labels. The canvas shares ownership of
 * the presentation but only borrows the layout, which its owner must keep alive until setScene
 * replaces it.
 */
#include "Brain/BrainGraphCanvas.h"

#include "Design/DesignSystem.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace vell {

namespace {
// Added to the drawn radius: a source node without connections, radius 4, takes clicks closer than
// 14.
constexpr double kHitReach = 10.0;
// The limit itself still counts as few: 36 visible nodes follow the rule for small graphs, 37 the
// one for large graphs.
constexpr int kLabelAllLimit = 36;

double clampedWeight(double weight)
{
    // std::clamp would hand a NaN back unchanged, and it would end up in the pen width. Infinite
    // weights need no such test, as they clamp to 0 or 4.
    if (std::isnan(weight))
        return 0.0;
    return std::clamp(weight, 0.0, 4.0);
}
} // namespace

double brainNodeRadius(const BrainGraphNode& node)
{
    const double base = isSourceKind(node.kind) ? 4.0 : 5.0;
    // A negative degree counts as 0, and growth stops at 12, so an entity node's radius stays
    // between 5 and 15.8.
    const auto degree = std::clamp<std::int64_t>(node.degree, 0, 12);
    return base + static_cast<double>(degree) * 0.9;
}

double brainEdgeWidth(const BrainGraphEdge& edge, bool highlighted)
{
    // Mentions ignore the weight. Other edges run from 0.9 to 2.3: a weight of 2 gives 2 * 0.35 +
    // 0.9 = 1.6, or 2.05 when highlighted.
    const double width = edge.type == "mention" ? 0.6 : clampedWeight(edge.weight) * 0.35 + 0.9;
    return width + (highlighted ? 0.45 : 0.0);
}

double brainEdgeOpacity(const BrainGraphEdge& edge, bool anySelection, bool highlighted)
{
    const bool mention = edge.type == "mention";
    // This comes before the highlight test because the draw list passes every edge as highlighted
    // while nothing is selected. Such edges get these quieter values, though their width keeps the
    // highlight's extra 0.45.
    if (!anySelection)
        return mention ? 0.18 : 0.3;
    if (!highlighted)
        return 0.055;
    return mention ? 0.34 : 0.52;
}

// Labels are gathered in a list of their own and appended last, since a label pushed right after
// its node would be covered by nodes later in the loop. Nodes without a position are skipped, and
// so are edges missing either end; layoutGraph leaves nodes out when there are more than its cap.
std::vector<BrainDrawItem> buildBrainDrawList(
    const BrainGraphPresentation& presentation, const BrainPositions& positions, const QPalette& palette)
{
    std::vector<BrainDrawItem> items;
    const auto& selected = presentation.selectedNodeId();
    const QColor primary = design::textPrimary(palette);
    const QColor secondary = design::textSecondary(palette);
    // Alpha left in a palette colour would multiply with the item's opacity when painted and make
    // it fainter than intended.
    const auto opaque = [](QColor color) {
        color.setAlphaF(1.0F);
        return color;
    };
    for (const auto& edge : presentation.visibleEdges()) {
        const auto from = positions.find(edge.source);
        const auto to = positions.find(edge.target);
        if (from == positions.end() || to == positions.end())
            continue;
        const bool highlighted = !selected || *selected == edge.source || *selected == edge.target;
        BrainDrawItem line;
        line.shape = BrainDrawItem::Shape::line;
        line.line = QLineF(from->second, to->second);
        line.color = edge.type == "mention" ? braincolors::gray() : opaque(secondary);
        line.opacity = brainEdgeOpacity(edge, selected.has_value(), highlighted);
        line.width = brainEdgeWidth(edge, highlighted);
        items.push_back(std::move(line));
    }

    const auto highlightedIds = presentation.highlightedIds();
    const QString query = BrainGraphPresentation::normalizedQuery(presentation.filters().query);
    const bool manyNodes = presentation.visibleNodes().size() > kLabelAllLimit;
    std::unordered_set<std::string> labelled;
    std::vector<BrainDrawItem> labels;
    // Filled only for the case that reads it below: with a query, every active node is labelled
    // anyway.
    if (manyNodes && query.isEmpty()) {
        for (const auto& node : presentation.mostConnectedEntities())
            labelled.insert(node.id);
    }
    for (const auto& node : presentation.visibleNodes()) {
        const auto at = positions.find(node.id);
        if (at == positions.end())
            continue;
        const double r = brainNodeRadius(node);
        // No highlight set at all means that every node is active, which differs from an empty
        // set, where none is.
        const bool active = !highlightedIds || highlightedIds->count(node.id) != 0;
        const bool isSelected = selected && *selected == node.id;
        const QColor color = opaque(kindColor(node.kind, palette));
        BrainDrawItem shape;
        shape.shape = isSourceKind(node.kind) ? BrainDrawItem::Shape::roundedSquare : BrainDrawItem::Shape::circle;
        shape.nodeId = node.id;
        shape.rect = QRectF(at->second.x() - r, at->second.y() - r, 2 * r, 2 * r);
        shape.color = color;
        shape.opacity = active ? 1.0 : 0.28;
        if (isSelected) {
            shape.outline = opaque(primary);
            shape.outlineOpacity = 0.86;
            shape.outlineWidth = 2.0;
        } else if (active && selected) {
            // While something is selected, the other active nodes get a thin ring in their own
            // colour, set apart from the selected node's stronger one in the text colour.
            shape.outline = color;
            shape.outlineOpacity = 0.55;
            shape.outlineWidth = 1.0;
        }
        items.push_back(shape);

        bool showsLabel = false;
        // The order of these tests matters. Dimmed nodes go without a label even when a query is
        // set; the selected node or any query comes before the size rule; in a small graph source
        // nodes stay unlabelled by default.
        if (!active)
            showsLabel = false;
        else if (isSelected || !query.isEmpty())
            showsLabel = true;
        else if (manyNodes)
            showsLabel = labelled.count(node.id) != 0;
        else
            showsLabel = !isSourceKind(node.kind);
        if (!showsLabel)
            continue;
        BrainDrawItem label;
        label.shape = BrainDrawItem::Shape::label;
        label.nodeId = node.id;
        label.text = QString::fromStdString(node.label);
        label.textStyle = isSelected ? design::TextStyle::subheadline : design::TextStyle::caption;
        label.color = opaque(active ? primary : secondary);
        const QFontMetricsF metrics(design::textStyleFont(label.textStyle));
        const double width = metrics.horizontalAdvance(label.text);
        const double height = metrics.height();
        // Under its node, or where that is taken by a label placed before it,
        // above the node, then a line further down or up: labels never lie
        // on top of each other where any of these places is free.
        const double x = at->second.x() - width / 2;
        // The label's centre lies 9 beyond the node's edge. With y 100, r 5 and height 14 the tops
        // are 107 below and 79 above; the step of 16 then gives 123, 63, 139 and 47.
        const double belowTop = at->second.y() + r + 9 - height / 2;
        const double aboveTop = at->second.y() - r - 9 - height / 2;
        const double step = height + 2;
        const std::array<double, 6> tops { belowTop, aboveTop, belowTop + step, aboveTop - step, belowTop + 2 * step,
            aboveTop - 2 * step };
        const auto isFree = [&labels](const QRectF& place) {
            // The margin keeps a small gap between labels. Only labels already placed are
            // compared, so earlier nodes get the nearer places.
            const QRectF around = place.adjusted(-2, -1, 2, 1);
            return std::none_of(labels.begin(), labels.end(),
                [&around](const BrainDrawItem& placed) { return placed.rect.intersects(around); });
        };
        // Stays in force when all six places are taken: the label is then drawn below its node and
        // overlaps another.
        label.rect = QRectF(x, belowTop, width, height);
        for (const double top : tops) {
            if (const QRectF place(x, top, width, height); isFree(place)) {
                label.rect = place;
                break;
            }
        }
        labels.push_back(std::move(label));
    }
    // The labels over every node and line.
    std::move(labels.begin(), labels.end(), std::back_inserter(items));
    return items;
}

std::optional<std::string> hitBrainNode(
    const BrainGraphPresentation& presentation, const BrainPositions& positions, QPointF point)
{
    std::optional<std::string> hit;
    double best = 0.0;
    for (const auto& node : presentation.visibleNodes()) {
        const auto at = positions.find(node.id);
        if (at == positions.end())
            continue;
        const double distance = std::hypot(point.x() - at->second.x(), point.y() - at->second.y());
        // The strict comparison keeps the earlier node on a tie. `best` has no meaning until there
        // is a hit, hence the test of `hit` first.
        if (distance < brainNodeRadius(node) + kHitReach && (!hit || distance < best)) {
            hit = node.id;
            best = distance;
        }
    }
    return hit;
}

BrainGraphCanvas::BrainGraphCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brain-graph-canvas"));
    // The items cover only part of the widget, so Qt has to fill the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(120, 120);
}

void BrainGraphCanvas::setScene(
    std::shared_ptr<const BrainGraphPresentation> presentation, const BrainPositions* layout)
{
    m_presentation = std::move(presentation);
    m_layout = layout;
    update();
}

BrainPositions BrainGraphCanvas::fittedPositions() const
{
    // Without a layout there are no positions, so the draw list comes out empty and a click hits
    // nothing.
    if (!m_layout)
        return {};
    return fitLayoutToSize(*m_layout, QSizeF(size()));
}

std::vector<BrainDrawItem> BrainGraphCanvas::drawList() const
{
    if (!m_presentation)
        return {};
    return buildBrainDrawList(*m_presentation, fittedPositions(), palette());
}

void BrainGraphCanvas::paintDrawList(QPainter& painter, const std::vector<BrainDrawItem>& items)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& item : items) {
        // The painter keeps its opacity from one item to the next, so each item must set its own,
        // also after an outline has changed it.
        painter.setOpacity(item.opacity);
        switch (item.shape) {
        case BrainDrawItem::Shape::line:
            painter.setPen(QPen(item.color, item.width));
            painter.drawLine(item.line);
            break;
        case BrainDrawItem::Shape::circle:
        case BrainDrawItem::Shape::roundedSquare: {
            QPainterPath path;
            if (item.shape == BrainDrawItem::Shape::circle)
                path.addEllipse(item.rect);
            else
                path.addRoundedRect(item.rect, 3, 3);
            path.setFillRule(Qt::WindingFill);
            painter.fillPath(path, item.color);
            if (item.outline) {
                painter.setOpacity(item.outlineOpacity);
                painter.strokePath(path, QPen(*item.outline, item.outlineWidth));
            }
            break;
        }
        case BrainDrawItem::Shape::label:
            design::applyTextStyle(&painter, item.textStyle);
            painter.setPen(item.color);
            painter.drawText(item.rect, Qt::AlignCenter | Qt::TextSingleLine, item.text);
            break;
        }
    }
    // The painter belongs to the caller and gets full opacity back; its pen and render hint stay
    // as changed here.
    painter.setOpacity(1.0);
}

void BrainGraphCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintDrawList(painter, drawList());
}

void BrainGraphCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!m_presentation || event->button() != Qt::LeftButton)
        return;
    const auto hit = hitBrainNode(*m_presentation, fittedPositions(), event->position());
    // A press on empty space emits nothing. The presentation is const here, so the canvas only
    // reports the node and leaves the selection to the receiver.
    if (hit)
        Q_EMIT nodeClicked(QString::fromStdString(*hit));
}

} // namespace vell

#include "moc_BrainGraphCanvas.cpp"
