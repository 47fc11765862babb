#include "Library/LibraryText.h"

#include "Core/KeyedTextTable.h"

namespace vell {

QString libraryText(const char* key)
{
    return KeyedTextTable::text(QStringLiteral("library.") + QString::fromLatin1(key));
}

} // namespace vell
