#pragma once

#include "Foundation/Json/WireTypes.h"
#include "Foundation/Text/Translations.h"

#include <QString>

namespace vell {

// The chat panel's language and date rules: it goes by its own locale
// identifier, never by the interface-language service.
namespace companiontext {

// Russian when the identifier, lower-cased, begins with "ru".
bool isRussian(const QString& localeIdentifier);

// The panel's texts in Russian or English, by the panel's own locale rather
// than the interface language.
inline Translations::In texts(bool russian)
{
    return Translations::in(russian ? SupportedLanguage::russian : SupportedLanguage::english);
}

// "just now" within the first second (or in the future), otherwise a short
// relative phrase in the panel's language ("5 min. ago").
QString relativeDate(Timestamp date, Timestamp now, bool russian);

// The date with the locale's short date and short time formats.
QString shortDateTime(Timestamp date, const QString& localeIdentifier);

} // namespace companiontext

} // namespace vell
