#include "Foundation/Reporting/Log.h"

namespace vell::Log {

// Function-local statics: initialised once, under the compiler's thread-safe
// guard, and never changed afterwards. QLoggingCategory keeps the name
// pointer, so the names are literals.
const QLoggingCategory& app()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.App");
    return category;
}

const QLoggingCategory& api()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.API");
    return category;
}

const QLoggingCategory& audio()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.Audio");
    return category;
}

const QLoggingCategory& dictation()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.Dictation");
    return category;
}

const QLoggingCategory& recording()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.Recording");
    return category;
}

const QLoggingCategory& ui()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.UI");
    return category;
}

} // namespace vell::Log
