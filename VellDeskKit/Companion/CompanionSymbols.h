#pragma once

#include <QIcon>
#include <QString>

class QColor;

namespace vell::companionsymbols {

// One of the panel's symbols ("sparkles", "paperplane.fill", ...), from the
// application's own drawings in the palette's text colour. Null for a name
// without a drawing.
QIcon symbol(const QString& name);

// The symbol in one flat colour, `size` pixels square.
QIcon tinted(const QString& name, const QColor& color, int size);

} // namespace vell::companionsymbols
