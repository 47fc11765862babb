/*
 * Both overloads look the key up at the moment of the call, so a text already fetched keeps its
 * old language.
 */
#include "MainWindow/MainWindowText.h"

#include "MainWindow/MainWindowTr.h"

namespace vell {

QString mainWindowText(const char* source)
{
    return MainWindowTr::tr(source);
}

QString mainWindowText(const char* source, int n)
{
    return MainWindowTr::tr(source, nullptr, n);
}

} // namespace vell
