#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace vell {

// Lays its items out left to right at their ideal sizes and starts a new line
// when the next one would pass the right edge; one spacing between items and
// between lines. An item is never shrunk: one wider than the whole line
// starts a line of its own and sticks out past the right edge. Centred, each
// line stands in the middle.
class FlowLayout final : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, qreal spacing = 6);
    ~FlowLayout() override;

    // The size for a proposed width (nullopt or infinity: unlimited).
    static QSizeF sizeFor(std::optional<qreal> proposedWidth, const std::vector<QSizeF>& itemSizes, qreal spacing);
    // The top-left corner of each item within `bounds`.
    static std::vector<QPointF> placementIn(const QRectF& bounds, const std::vector<QSizeF>& itemSizes, qreal spacing);

    qreal flowSpacing() const { return m_spacing; }
    void setCentred(bool centred) { m_centred = centred; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> itemSizes() const;

    QList<QLayoutItem*> m_items;
    qreal m_spacing;
    bool m_centred = false;
};

} // namespace vell
