#include "Foundation/ProcessWide.h"

#include <QtGlobal>
#include <cstdlib>

namespace vell {

void refuseLateInstall(const char* what)
{
    qFatal("%s was installed after its first use: the composition root installs it at start-up, before anything "
           "uses it",
        what);
    std::abort(); // qFatal does not return; this says so to the compiler
}

void refuseUseBeforeInstall(const char* what)
{
    qFatal("%s was used before it was installed: the composition root (LinuxPlatform) installs it at start-up", what);
    std::abort();
}

} // namespace vell
