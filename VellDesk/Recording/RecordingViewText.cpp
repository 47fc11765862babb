/*
 * Text and look helpers for the recording views: comparing and trimming user text, picking the
 * label language, turning timestamps into local time, and putting symbol pictures on widgets. The
 * functions keep no state here; what a widget shows is remembered in its own "symbol" property.
 */
#include "Recording/RecordingViewText.h"

#include "Foundation/Text/LanguageManager.h"
#include "UI/SymbolIcons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace vell::recordingview {

namespace {
// A tab is a control character in Unicode, not a space separator, so it needs its own test.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
} // namespace

// Example: "\t Ann \n" gives "Ann \n", because the line break at the end stops the second loop at
// once. Text of blanks only gives an empty string.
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
    // Anything finer than a millisecond is cut off: 1.2345 s becomes 1234 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timestamp.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

QIcon symbolIcon(const QString& symbol)
{
    return symbols::icon(symbol);
}

void setSymbol(QAbstractButton* button, const QString& symbol)
{
    // The icon follows the palette as it paints: set again, it would only
    // repaint and lay out the button anew.
    if (button->property("symbol") == symbol && !button->icon().isNull())
        return;
    button->setProperty("symbol", symbol);
    button->setIcon(symbolIcon(symbol));
}

void setSymbol(QLabel* label, const QString& symbol, int size)
{
    label->setProperty("symbol", symbol);
    symbols::setLabelSymbol(label, symbol, size);
}

} // namespace vell::recordingview
