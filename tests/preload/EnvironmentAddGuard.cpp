// Preloaded into the executable by a test: adding a variable to the
// environment can move its array, and a thread that is reading a variable at
// that moment walks freed memory. Ends the process, saying which variable,
// when one is added while another thread runs. Replacing or removing one
// changes the array in place and passes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

int threadCount()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    int threads = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &threads) == 1)
            break;
    std::fclose(status);
    return threads;
}

void checkAddition(const std::string& name)
{
    if (::getenv(name.c_str()) || threadCount() <= 1)
        return;
    const std::string message = "environment guard: " + name + " added while other threads run\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
    std::abort();
}

} // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite)
{
    using Setenv = int (*)(const char*, const char*, int);
    static const auto next = reinterpret_cast<Setenv>(::dlsym(RTLD_NEXT, "setenv"));
    checkAddition(name);
    return next(name, value, overwrite);
}

extern "C" int putenv(char* assignment)
{
    using Putenv = int (*)(char*);
    static const auto next = reinterpret_cast<Putenv>(::dlsym(RTLD_NEXT, "putenv"));
    if (const char* equals = std::strchr(assignment, '='))
        checkAddition(std::string(assignment, static_cast<std::size_t>(equals - assignment)));
    return next(assignment);
}
