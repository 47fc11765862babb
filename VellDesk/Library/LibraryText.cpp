#include "Library/LibraryText.h"

#include "Shell/BundleStrings.h"

namespace vell {

QString libraryText(const char* key)
{
    return BundleStrings::text(QStringLiteral("library.") + QString::fromLatin1(key));
}

} // namespace vell
