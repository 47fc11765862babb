/*
 * Loads a shared library on first demand and looks up functions in it; each instance tries once,
 * and a failure is remembered, not retried.
 */
#include "Foundation/LazyLibrary.h"

#include <dlfcn.h>

namespace vell {

bool LazyLibrary::open()
{
    std::call_once(m_once, [this] {
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = ::dlerror();
            qCWarning(m_category, "%s could not be loaded: %s", m_soname, reason ? reason : "unknown reason");
        }
        m_attempted.store(true, std::memory_order_release);
    });
    // Every caller returns from call_once after the attempt has finished, so the handle needs no
    // lock.
    return m_handle != nullptr;
}

void* LazyLibrary::symbol(const char* name)
{
    if (!open())
        return nullptr;
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        qCWarning(m_category, "%s has no %s", m_soname, name);
    return address;
}

} // namespace vell
