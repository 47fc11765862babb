#pragma once

#include <QPushButton>

namespace vell {

// A button whose face is the widgets its layout holds (a card, a picker row):
// it takes its sizes from that layout, wrapped texts included, so a narrow
// button grows taller instead of cutting its texts, and it may shrink to the
// narrowest its texts allow (a plain push button never goes below its
// preferred width).
class ContentButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ContentButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace vell
