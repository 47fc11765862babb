#pragma once

#include "Design/DesignSystem.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QIcon>
#include <QString>

class QColor;
class QPalette;

namespace vell {

// The inbox's texts in the interface language, from their English sources
// (written with QT_TRANSLATE_NOOP("Inbox", ...)); "%1" is filled with `value`
// in one pass.
QString inboxText(const char* source);
QString inboxText(const char* source, const QString& value);

// The application's own icon for one of the inbox's symbol names.
QIcon inboxIcon(const QString& symbol);
// The same icon drawn in one colour at `size` pixels (for tinted marks).
QPixmap tintedInboxIcon(const QString& symbol, const QColor& color, int size);

// The accent choice stored under "vellAccentChoice", read now (amber when
// missing or unknown), and its colour in `palette`'s look.
AccentChoice inboxAccentChoice();
QColor inboxAccentColor(const QPalette& palette);

// The draft trimmed of white space and line breaks at both ends.
QString trimmedDraft(const QString& text);
// Whether the trimmed text, lower-cased, begins with "http://" or "https://".
bool looksLikeLink(const QString& text);

} // namespace vell
