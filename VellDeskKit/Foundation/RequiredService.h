#pragma once

namespace vell {

// Ends the process: `owner` was made without `service`, which whoever makes
// it (the composition root in the application) must hand over.
[[noreturn]] void refuseMissingService(const char* owner, const char* service);

// Checks, when an object is made, that a service it was handed is set: a
// pointer, a shared pointer or a function. A service left out is never
// noticed later as a feature that silently does nothing.
template <class Service> void requireService(const Service& service, const char* owner, const char* name)
{
    if (!service)
        refuseMissingService(owner, name);
}

} // namespace vell
