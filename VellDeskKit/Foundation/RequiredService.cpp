#include "Foundation/RequiredService.h"

#include <QtGlobal>
#include <cstdlib>

namespace vell {

void refuseMissingService(const char* owner, const char* service)
{
    qFatal("%s was made without its service \"%s\": the composition root hands every required service over", owner,
        service);
    std::abort(); // qFatal does not return; this says so to the compiler
}

} // namespace vell
