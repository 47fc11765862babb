#include "MainWindow/MainWindowText.h"

#include "Foundation/Text/Translations.h"

namespace vell {

QString mainWindowText(const char* source)
{
    return Translations::translate("MainWindow", source);
}

} // namespace vell
