#pragma once

#include <QString>

namespace vell {

// The main window area's text for `key` (without the "mainWindow." prefix)
// in the current interface language.
QString mainWindowText(const char* key);

} // namespace vell
