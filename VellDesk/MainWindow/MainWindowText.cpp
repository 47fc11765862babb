#include "MainWindow/MainWindowText.h"

#include "Core/KeyedTextTable.h"

namespace vell {

QString mainWindowText(const char* key)
{
    return KeyedTextTable::text(QStringLiteral("mainWindow.") + QString::fromLatin1(key));
}

} // namespace vell
