/*
 * Each function builds its Qt logging category on the first call, even under concurrent calls, and
 * returns that object ever after.
 */
#include "Dictation/Engine/DictationManagerLog.h"

namespace vell::dictationlog {

const QLoggingCategory& manager()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.dictation");
    return category;
}

const QLoggingCategory& providerConsole()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.dictation-provider");
    return category;
}

} // namespace vell::dictationlog
