#include "Inbox/InboxText.h"

#include "Foundation/Defaults.h"
#include "Shell/KeyedTextTable.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <utility>

namespace vell {

QString inboxText(const char* key)
{
    return KeyedTextTable::text(QStringLiteral("inbox.") + QString::fromLatin1(key));
}

QString inboxText(const char* key, SupportedLanguage language)
{
    return KeyedTextTable::text(QStringLiteral("inbox.") + QString::fromLatin1(key), language);
}

QString inboxText(const char* key, const QString& value)
{
    return inboxText(key).arg(value);
}

QIcon inboxIcon(const QString& symbol)
{
    static const std::pair<const char*, const char*> kThemeNames[] = {
        { "waveform", "audio-x-generic" },
        { "doc.text", "text-x-generic" },
        { "sparkles", "starred" },
        { "plus", "list-add" },
        { "square.and.arrow.down", "document-open" },
        { "link", "insert-link" },
        { "tray.full", "mail-inbox" },
        { "ellipsis", "view-more" },
        { "exclamationmark.triangle.fill", "dialog-warning" },
        { "checkmark.circle.fill", "emblem-default" },
        { "xmark", "window-close" },
        { "trash", "user-trash" },
        { "doc.questionmark", "dialog-question" },
        { "doc.badge.ellipsis", "dialog-information" },
        { "doc.text.magnifyingglass", "system-search" },
        { "play.fill", "media-playback-start" },
        { "stop.fill", "media-playback-stop" },
        { "arrow.clockwise", "view-refresh" },
    };
    for (const auto& [name, theme] : kThemeNames) {
        if (symbol == QLatin1String(name))
            return QIcon::fromTheme(QString::fromLatin1(theme));
    }
    return {};
}

QPixmap tintedInboxIcon(const QString& symbol, const QColor& color, int size)
{
    const QIcon icon = inboxIcon(symbol);
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

AccentChoice inboxAccentChoice()
{
    return design::currentAccent(Defaults::standard());
}

QColor inboxAccentColor(const QPalette& palette)
{
    return design::accentColor(inboxAccentChoice(), design::schemeOf(palette), palette);
}

QString trimmedDraft(const QString& text)
{
    return text.trimmed();
}

bool looksLikeLink(const QString& text)
{
    const QString lower = trimmedDraft(text).toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

} // namespace vell
