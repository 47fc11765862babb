#include "Library/LibraryText.h"

#include "Core/TextContexts.h"
#include "Foundation/Text/Translations.h"

namespace vell {

QString libraryText(const char* source)
{
    return LibraryTr::tr(source);
}

} // namespace vell
