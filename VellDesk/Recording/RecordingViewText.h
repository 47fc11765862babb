#pragma once

#include "Foundation/Json/WireTypes.h"
#include "UI/PlainLabel.h"

#include <QColor>
#include <QDateTime>
#include <QString>

class QAbstractButton;
class QIcon;
class QLabel;
class QWidget;

namespace vell {

class LanguageManager;

// Small text and look helpers the recording views share.
namespace recordingview {

// The text without the blanks at either end: Unicode space separators and
// tabs. Line breaks are kept (QString::trimmed would take them too).
QString trimmedBlanks(const QString& text);

// Equal without regard to letter case, the same in every locale.
bool sameIgnoringCase(const QString& a, const QString& b);

// The language code speaker and status labels are worded for: "en" or "ru"
// when the user chose one, else the system locale's identifier ("ru_RU").
QString labelLanguageCode(const LanguageManager& language);

// The point in time as a local date and time.
QDateTime localDateTime(Timestamp timestamp);

// A label that shows its text exactly as given (never as rich text).
using ui::plainLabel;

// The application's own picture for one of the symbol names the views use
// ("trash", "mic", "stop.fill", ...); the name is kept in the widget's
// "symbol" property.
QIcon symbolIcon(const QString& symbol);
void setSymbol(QAbstractButton* button, const QString& symbol);
// A label showing the symbol's picture at `size` points in its text colour.
void setSymbol(QLabel* label, const QString& symbol, int size);

} // namespace recordingview

} // namespace vell
