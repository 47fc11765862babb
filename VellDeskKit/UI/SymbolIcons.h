#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

class QColor;
class QLabel;
class QPixmap;

// The application's own icons: one line drawing per symbol name ("mic.fill",
// "tray.full", "folder"), each on a 24-unit grid in the Qt resources, drawn in one
// colour. The desktop's icon theme is not used for them.
namespace vell::symbols {

// Every symbol name the table holds, in table order.
QStringList names();
bool contains(const QString& name);
// The resource file of a symbol; empty for a name the table does not hold.
QString resourcePath(const QString& name);

// The symbol in the application palette's text colour, read each time it is
// drawn (so a change of theme recolours it): the disabled text colour when
// disabled, the highlighted text colour when selected. Null for a name the
// table does not hold.
QIcon icon(const QString& name);
// The symbol in one colour (faded when disabled).
QIcon icon(const QString& name, const QColor& color);
// The symbol `size` pixels square in `color`; null for an unknown name.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// A drawing of its own colours (an SVG file) `side` pixels square at the
// screen's pixel ratio, as the toolkit's SVG icon would draw it, without
// loading the icon plugin (a library and a scan of the plugin folder).
QPixmap drawing(const QString& path, int side);

// Shows the symbol in a label, `size` pixels square, in `color` or else the
// label's own text colour; drawn again whenever the label's palette changes.
// An unknown name clears the label.
void setLabelSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> color = std::nullopt);

} // namespace vell::symbols
