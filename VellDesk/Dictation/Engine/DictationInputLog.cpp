/*
 * Hands out one logging category per name, built on the first call and shared by the later ones.
 */
#include "Dictation/Engine/DictationInputLog.h"

namespace vell::dictationlog {

const QLoggingCategory& hotkey()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.hotkey");
    return category;
}

const QLoggingCategory& textInserter()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.textinserter");
    return category;
}

} // namespace vell::dictationlog
