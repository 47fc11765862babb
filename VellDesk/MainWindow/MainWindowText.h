#pragma once

#include <QString>

namespace vell {

// The main window area's text from its English source (written with
// QT_TRANSLATE_NOOP("MainWindow", ...)) in the current interface language.
QString mainWindowText(const char* source);
// A text that counts (written with QT_TRANSLATE_N_NOOP("MainWindow", ...)),
// "%n" replaced by `n` in the plural form the language asks for.
QString mainWindowText(const char* source, int n);

} // namespace vell
