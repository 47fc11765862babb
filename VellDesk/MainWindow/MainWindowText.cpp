#include "MainWindow/MainWindowText.h"

#include "Shell/BundleStrings.h"

namespace vell {

QString mainWindowText(const char* key)
{
    return BundleStrings::text(QStringLiteral("mainWindow.") + QString::fromLatin1(key));
}

} // namespace vell
