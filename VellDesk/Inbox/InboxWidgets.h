#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QProgressBar;
class QWidget;

namespace vell {

// A progress indicator centred in all the space it is given.
QWidget* makeInboxLoadingView(const QString& objectName, QWidget* parent);
// The small busy indicator of a row or a button.
QProgressBar* makeInboxSpinner(QWidget* parent);
// The inbox's panel look over `widget`'s rectangle: primary text at 5 %,
// a 1-point border (the given colour, else primary at 10 %), 8-point corners.
void paintInboxPanel(QWidget* widget, QPainter& painter, const QColor& border = QColor(), float fillAlpha = 0.05F);

} // namespace vell
