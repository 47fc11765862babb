#include "Recording/RecordingViewText.h"

#include "Foundation/Text/LanguageManager.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace vell::recordingview {

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
struct SymbolLook {
    const char* symbol;
    const char* themeName;
    const char* glyph;
};

constexpr SymbolLook kSymbols[] = {
    { "trash", "user-trash", "\u2715" },
    { "play.fill", "media-playback-start", "\u25B6" },
    { "pause.fill", "media-playback-pause", "\u2016" },
    { "stop.fill", "media-playback-stop", "\u25A0" },
    { "mic", "audio-input-microphone", "\u25CF" },
    { "speaker.wave.2", "audio-volume-high", "\u266A" },
    { "waveform", "audio-x-generic", "\u223F" },
    { "checkmark.circle.fill", "object-select", "\u2714" },
    { "exclamationmark.triangle.fill", "dialog-warning", "\u26A0" },
    { "wifi.exclamationmark", "network-offline", "\u26A0" },
    { "plus", "list-add", "+" },
    { "square.and.arrow.down", "document-import", "\u2913" },
    { "square.and.arrow.up", "document-send", "\u2912" },
    { "checkmark", "object-select", "\u2713" },
    { "arrow.clockwise", "view-refresh", "\u21BB" },
    { "folder", "folder", "\u25A1" },
    { "arrow.uturn.backward", "edit-undo", "\u21B6" },
    { "trash.slash", "edit-delete", "\u2716" },
    { "xmark", "window-close", "\u2715" },
    { "doc.on.doc", "edit-copy", "\u2398" },
    { "doc.questionmark", "dialog-question", "?" },
    { "doc.text.magnifyingglass", "document-preview", "\u2315" },
    { "text.alignleft", "format-justify-left", "\u2261" },
};

const SymbolLook* lookOf(const QString& symbol)
{
    for (const SymbolLook& look : kSymbols) {
        if (symbol == QLatin1String(look.symbol))
            return &look;
    }
    return nullptr;
}
} // namespace

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool sameIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString labelLanguageCode(const LanguageManager& language)
{
    switch (language.current().value()) {
    case SupportedLanguage::english:
        return QStringLiteral("en");
    case SupportedLanguage::russian:
        return QStringLiteral("ru");
    case SupportedLanguage::followSystem:
        break;
    }
    return language.locale().name();
}

QDateTime localDateTime(Timestamp timestamp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timestamp.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::ButtonText) == color
        && palette.color(QPalette::Text) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QIcon symbolIcon(const QString& symbol)
{
    const SymbolLook* look = lookOf(symbol);
    return look ? QIcon::fromTheme(QLatin1String(look->themeName)) : QIcon();
}

void setSymbol(QAbstractButton* button, const QString& symbol)
{
    button->setProperty("symbol", symbol);
    button->setIcon(symbolIcon(symbol));
}

void setSymbol(QLabel* label, const QString& symbol, int size)
{
    label->setProperty("symbol", symbol);
    const QIcon icon = symbolIcon(symbol);
    if (!icon.isNull()) {
        label->setPixmap(icon.pixmap(size, size));
        return;
    }
    const SymbolLook* look = lookOf(symbol);
    label->setTextFormat(Qt::PlainText);
    label->setText(look ? QString::fromUtf8(look->glyph) : QString());
}

} // namespace vell::recordingview
