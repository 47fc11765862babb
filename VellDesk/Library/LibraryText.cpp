#include "Library/LibraryText.h"

#include "Foundation/Text/Translations.h"

namespace vell {

QString libraryText(const char* source)
{
    return Translations::translate("Library", source);
}

} // namespace vell
