#pragma once

#include <QString>

namespace vell {

// The library area's text for `key` (without the "library." prefix) in the
// current interface language.
QString libraryText(const char* key);

} // namespace vell
