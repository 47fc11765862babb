/*
 * Finds an icon for a symbol name in one fixed table, taking the desktop theme's version if there
 * is one and an SVG from the resources if not. Tinting recolours the result of that same lookup,
 * so a name outside the table gives a null icon either way.
 */
#include "Chat/CompanionSymbols.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <utility>

namespace vell::companionsymbols {

namespace {

// The panel's symbols and the freedesktop icon names that mean the same;
// an empty name: the theme has no such icon, the drawing is always used.
constexpr std::array<std::pair<const char*, const char*>, 10> kSymbols { {
    { "sparkles", "" },
    { "speaker.wave.2.fill", "audio-volume-high" },
    { "speaker.slash", "audio-volume-muted" },
    { "bubble.left", "" },
    { "bubble.left.and.bubble.right", "" },
    { "plus", "list-add" },
    { "ellipsis", "view-more" },
    { "mic.fill", "audio-input-microphone" },
    { "stop.fill", "media-playback-stop" },
    { "paperplane.fill", "mail-send" },
} };

} // namespace

QIcon symbol(const QString& name)
{
    for (const auto& [symbolName, themeName] : kSymbols) {
        if (name != QLatin1String(symbolName))
            continue;
        // The resource path is made from the symbol name, so a new table row needs an SVG of
        // exactly that name.
        const QString drawing = QStringLiteral(":/velldesk/chat/symbols/") + name + QStringLiteral(".svg");
        QIcon fallback(drawing);
        if (*themeName == '\0' || !QIcon::hasThemeIcon(QLatin1String(themeName)))
            return fallback;
        return QIcon::fromTheme(QLatin1String(themeName), fallback);
    }
    return {};
}

QIcon tinted(const QString& name, const QColor& color, int size)
{
    const QIcon source = symbol(name);
    if (source.isNull())
        return {};
    QPixmap pixmap = source.pixmap(QSize(size, size));
    // An icon that renders to nothing is returned as it is, since a painter cannot work on a null
    // pixmap.
    if (pixmap.isNull())
        return source;
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and replaces its colour, so the shape and its soft edges
    // survive the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace vell::companionsymbols
