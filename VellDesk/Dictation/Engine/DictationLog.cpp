/*
 * Hands out three logging categories as function-local statics: each is built on its first call,
 * which C++ makes thread-safe, and is shared from then on.
 */
#include "Dictation/Engine/DictationLog.h"

namespace vell::dictationlog {

const QLoggingCategory& dictionary()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.dictation-dictionary");
    return category;
}

const QLoggingCategory& history()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.dictation-history");
    return category;
}

const QLoggingCategory& language()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.dictation-language");
    return category;
}

} // namespace vell::dictationlog
