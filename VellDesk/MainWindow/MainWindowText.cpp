#include "MainWindow/MainWindowText.h"

#include "Foundation/Text/Translations.h"

namespace vell {

QString mainWindowText(const char* source)
{
    return Translations::translate("MainWindow", source);
}

QString mainWindowText(const char* source, int n)
{
    return Translations::translate("MainWindow", source, nullptr, n);
}

} // namespace vell
