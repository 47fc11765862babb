/*
 * Turns a symbol name into an icon, either as the shared drawings supply it or from a pixmap drawn
 * in a given colour.
 */
#include "Companion/CompanionSymbols.h"

#include "UI/SymbolIcons.h"

#include <QColor>
#include <QPixmap>

namespace vell::companionsymbols {

QIcon symbol(const QString& name)
{
    return symbols::icon(name);
}

QIcon tinted(const QString& name, const QColor& color, int size)
{
    const QPixmap drawn = symbols::pixmap(name, color, size);
    return drawn.isNull() ? QIcon() : QIcon(drawn);
}

} // namespace vell::companionsymbols
