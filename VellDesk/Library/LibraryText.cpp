/*
 * Looks up English sources in the shared translation context; the notices also pass a count, which
 * fills %n and lets the translator choose the plural form.
 */
#include "Library/LibraryText.h"

#include "Library/LibraryTr.h"

namespace vell {

QString libraryText(const char* source)
{
    return LibraryTr::tr(source);
}

// English has a singular of its own; Russian's forms come with the count.
QString movedToTrashNotice(int count)
{
    // Count 1 takes the singular source, 0 or 5 the plural one. With no translation installed the
    // chosen English text itself is shown, so it has to read correctly for its count.
    const char* source = count == 1 ? QT_TRANSLATE_N_NOOP("Library", "%n recording moved to Trash.")
                                    : QT_TRANSLATE_N_NOOP("Library", "%n recordings moved to Trash.");
    return LibraryTr::tr(source, nullptr, count);
}

QString restoredNotice(int count)
{
    const char* source = count == 1 ? QT_TRANSLATE_N_NOOP("Library", "%n recording restored.")
                                    : QT_TRANSLATE_N_NOOP("Library", "%n recordings restored.");
    return LibraryTr::tr(source, nullptr, count);
}

QString deletedNotice(int count)
{
    const char* source = count == 1 ? QT_TRANSLATE_N_NOOP("Library", "%n recording deleted.")
                                    : QT_TRANSLATE_N_NOOP("Library", "%n recordings deleted.");
    return LibraryTr::tr(source, nullptr, count);
}

} // namespace vell
