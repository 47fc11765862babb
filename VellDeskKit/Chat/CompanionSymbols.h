#pragma once

#include <QIcon>
#include <QString>

class QColor;

namespace vell::companionsymbols {

// One of the panel's symbols ("sparkles", "paperplane.fill", ...): the icon
// theme's where it has a matching icon, otherwise the kit's own drawing.
// Null only for a name the panel does not use.
QIcon symbol(const QString& name);

// The symbol in one flat colour, `size` pixels square.
QIcon tinted(const QString& name, const QColor& color, int size);

} // namespace vell::companionsymbols
