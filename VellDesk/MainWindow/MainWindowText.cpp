#include "MainWindow/MainWindowText.h"

#include "Shell/KeyedTextTable.h"

namespace vell {

QString mainWindowText(const char* key)
{
    return KeyedTextTable::text(QStringLiteral("mainWindow.") + QString::fromLatin1(key));
}

} // namespace vell
