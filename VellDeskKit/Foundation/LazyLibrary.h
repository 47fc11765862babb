#pragma once

#include <QLoggingCategory>
#include <atomic>
#include <mutex>
#include <type_traits>

namespace vell {

// A shared library opened when one of its functions is first called, not
// when the process starts: a library only some features use, with whatever
// it brings with it, stays out of a process that never uses them. The code
// that calls it defines each function it calls as a forwarder
// (VELL_LAZY_FORWARD below) that resolves the real function through here
// once. Where the library or a function cannot be found, the cause is logged
// once under the caller's category and the forwarder answers as the
// library answers a failure of its own, so every caller's error path runs.
// Instances are meant to be constant-initialised globals.
class LazyLibrary final {
public:
    using Category = const QLoggingCategory& (*)();

    constexpr LazyLibrary(const char* soname, Category category)
        : m_soname(soname)
        , m_category(category)
    {
    }
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library the first time (any thread); whether it is open.
    bool open();
    // The address of the function `name`, the library opened first; null
    // when either cannot be found.
    void* symbol(const char* name);
    // Whether this process has tried to open the library.
    bool attempted() const { return m_attempted.load(std::memory_order_acquire); }
    const char* soname() const { return m_soname; }

private:
    const char* m_soname;
    Category m_category;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::atomic<bool> m_attempted { false };
};

// What a forwarded call answers when its library is missing, unless the
// forwarder names another answer: nothing, a null pointer, zero, an empty
// value.
template <class Result> Result lazyUnavailable()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else
        return Result {};
}

} // namespace vell

// One forwarder: the library that holds the function, what the call answers
// when it cannot be found, the declaration as the library's header writes it
// (the compiler checks the two against each other) and the call. Forwarders
// are hidden: they serve this program's own calls and never stand in for the
// library's functions in other libraries of the process.
#define VELL_LAZY_FORWARD_OR(library, fallback, result, name, parameters, arguments)                                   \
    extern "C" [[gnu::visibility("hidden")]] result name parameters                                                    \
    {                                                                                                                  \
        static const auto real = reinterpret_cast<decltype(&(name))>((library).symbol(#name));                         \
        if (!real)                                                                                                     \
            return fallback;                                                                                           \
        return real arguments;                                                                                         \
    }

#define VELL_LAZY_FORWARD(library, result, name, parameters, arguments)                                                \
    VELL_LAZY_FORWARD_OR(library, ::vell::lazyUnavailable<result>(), result, name, parameters, arguments)
