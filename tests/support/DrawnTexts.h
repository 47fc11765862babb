#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace vell::test {

// One run of text as painted, with its pen, font and place.
struct DrawnText {
    QString text;
    QColor pen;
    QFont font;
    QRect place; // in the widget rendered
    const QWidget* widget = nullptr;
};

// Every run of text `widget` paints when rendered with `flags`, whoever draws
// it (a label, a button, an item view's delegate), where a rendered image
// only shows the mix. Nothing is drawn.
std::vector<DrawnText> drawnTexts(QWidget& widget, QWidget::RenderFlags flags = QWidget::DrawChildren);

} // namespace vell::test
