#pragma once

#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainGraphModel.h"
#include "Design/DesignSystem.h"

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// One thing the canvas paints: an edge line, a node (circle or rounded
// square) with its outline, or a label. Colours carry no alpha; `opacity` is
// applied when painting.
struct BrainDrawItem {
    enum class Shape { line, circle, roundedSquare, label };
    Shape shape = Shape::line;
    std::string nodeId; // nodes and labels
    QLineF line; // lines
    QRectF rect; // nodes: the square of side 2r; labels: the text's box
    QColor color;
    double opacity = 1.0;
    double width = 0.0; // a line's width
    std::optional<QColor> outline;
    double outlineOpacity = 0.0;
    double outlineWidth = 0.0;
    QString text; // labels
    design::TextStyle textStyle = design::TextStyle::caption; // labels
};

// A node's drawn radius: 4 (source) or 5, plus 0.9 per degree up to 12.
double brainNodeRadius(const BrainGraphNode& node);
// The edge's line width and opacity per the selection.
double brainEdgeWidth(const BrainGraphEdge& edge, bool highlighted);
double brainEdgeOpacity(const BrainGraphEdge& edge, bool anySelection, bool highlighted);

// The draw list of a presentation at fitted `positions`: every edge first,
// then each node followed by its label.
std::vector<BrainDrawItem> buildBrainDrawList(
    const BrainGraphPresentation& presentation, const BrainPositions& positions, const QPalette& palette);

// The node a click at `point` hits: within its radius plus 10, the nearest,
// the earlier on equal distance.
std::optional<std::string> hitBrainNode(
    const BrainGraphPresentation& presentation, const BrainPositions& positions, QPointF point);

// Paints the graph from a presentation and a layout, fitted to its size on
// every paint; a press selects the node it hits.
class BrainGraphCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit BrainGraphCanvas(QWidget* parent = nullptr);

    void setScene(std::shared_ptr<const BrainGraphPresentation> presentation, const BrainPositions* layout);
    // The fitted positions and the draw list of the current size.
    BrainPositions fittedPositions() const;
    std::vector<BrainDrawItem> drawList() const;
    // Replays a draw list with QPainter.
    static void paintDrawList(QPainter& painter, const std::vector<BrainDrawItem>& items);

Q_SIGNALS:
    void nodeClicked(const QString& nodeId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<const BrainGraphPresentation> m_presentation;
    const BrainPositions* m_layout = nullptr;
};

} // namespace vell
