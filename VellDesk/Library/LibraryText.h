#pragma once

#include <QString>

namespace vell {

// The library area's text from its English source (written with
// QT_TRANSLATE_NOOP("Library", ...)) in the current interface language.
QString libraryText(const char* source);

// The short notices that say a finished action on recordings happened.
QString movedToTrashNotice(int count);
QString restoredNotice(int count);
QString deletedNotice(int count);

} // namespace vell
