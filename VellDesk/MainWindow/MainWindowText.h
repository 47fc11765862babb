#pragma once

#include <QString>

namespace vell {

// The main window area's text from its English source (written with
// QT_TRANSLATE_NOOP("MainWindow", ...)) in the current interface language.
QString mainWindowText(const char* source);

} // namespace vell
