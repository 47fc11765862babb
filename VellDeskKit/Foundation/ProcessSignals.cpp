/*
 * Sets the process's SIGXFSZ disposition to ignored and reads it back; a failed read counts as not
 * ignored.
 */
#include "Foundation/ProcessSignals.h"

#include <csignal>

namespace vell {

void ProcessSignals::ignoreFileSizeLimitSignal()
{
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

bool ProcessSignals::isFileSizeLimitSignalIgnored()
{
    struct sigaction current { };
    return ::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace vell
