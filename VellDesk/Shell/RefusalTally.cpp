/*
 * Counts refusals and logs a warning only when the total reaches a rising threshold.
 */
#include "Shell/RefusalTally.h"

#include "Core/ShellLog.h"

namespace vell {

void RefusalTally::refused()
{
    ++m_total;
    if (m_total < m_nextLogged)
        return;
    // The first refusal moves the threshold from 1 to 10, so totals 2 to 9 return above.
    m_nextLogged *= 10;
    if (m_total == 1)
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Refused %s from another user", m_one);
    else
        qCWarning(shelllog::lifecycle, "[AppLifecycle] Refused %lld %s from another user so far",
            static_cast<long long>(m_total), m_many);
}

} // namespace vell
