#pragma once

#include <QProcess>

namespace vell::test {

// Ends a program a test started: asks it to terminate, and kills it when it
// has not ended within 3 s.
inline void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace vell::test
