/*
 * Provides the shell's logging category, built on first use and shared by later calls.
 */
#include "Core/ShellLog.h"

namespace vell::shelllog {

const QLoggingCategory& lifecycle()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.AppLifecycle");
    return category;
}

} // namespace vell::shelllog
