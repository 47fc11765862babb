/*
 * Looks up the inbox's translated texts, fetches its icons and accent from the shared symbol and
 * design helpers, and tells a pasted link from plain text.
 */
#include "Inbox/InboxText.h"

#include "Inbox/InboxTr.h"
#include "UI/SymbolIcons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <utility>

namespace vell {

QString inboxText(const char* source)
{
    return InboxTr::tr(source);
}

QString inboxText(const char* source, const QString& value)
{
    return inboxText(source).arg(value);
}

QIcon inboxIcon(const QString& symbol)
{
    return symbols::icon(symbol);
}

QPixmap tintedInboxIcon(const QString& symbol, const QColor& color, int size)
{
    return symbols::pixmap(symbol, color, size);
}

AccentChoice inboxAccentChoice()
{
    return design::accentInEffect();
}

QColor inboxAccentColor(const QPalette& palette)
{
    return design::accentColor(inboxAccentChoice(), design::schemeOf(palette), palette);
}

QString trimmedDraft(const QString& text)
{
    return text.trimmed();
}

// An address pasted without its scheme counts as text, and an address followed by more words still
// counts as a link, since the start alone is tested.
bool looksLikeLink(const QString& text)
{
    const QString lower = trimmedDraft(text).toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

} // namespace vell
