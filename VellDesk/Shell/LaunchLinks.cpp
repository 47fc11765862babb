#include "Shell/LaunchLinks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vell::launchlinks {

namespace {

constexpr char kScheme[] = "velldesk:";
constexpr std::size_t kSchemeLength = sizeof(kScheme) - 1;

bool isLink(const char* argument)
{
    return argument && ::strncasecmp(argument, kScheme, kSchemeLength) == 0;
}

// The bytes stay where the kernel shows them: overwritten, not moved.
void cutToScheme(char* argument)
{
    std::memset(argument + kSchemeLength, 0, std::strlen(argument + kSchemeLength));
}

// The next link of the variable's value at *cursor, as a copy; null when the
// value holds no more (or is not as the command writes it).
char* nextHanded(const char** cursor)
{
    const char* at = *cursor;
    if (!at || !*at)
        return nullptr;
    std::size_t length = 0;
    std::size_t digits = 0;
    for (; at[digits] >= '0' && at[digits] <= '9' && digits < 9; ++digits)
        length = length * 10 + static_cast<std::size_t>(at[digits] - '0');
    if (digits == 0 || at[digits] != ':')
        return nullptr;
    const char* bytes = at + digits + 1;
    if (::strnlen(bytes, length) < length)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    *cursor = bytes + length;
    return copy;
}

constexpr std::size_t kVariableLength = sizeof(kVariable) - 1;

// The entry of the variable in `envp`, or null.
char** entryOf(char** envp)
{
    for (char** entry = envp; entry && *entry; ++entry)
        if (std::strncmp(*entry, kVariable, kVariableLength) == 0 && (*entry)[kVariableLength] == '=')
            return entry;
    return nullptr;
}

} // namespace

bool startedByCommand(char** envp) noexcept
{
    return entryOf(envp) != nullptr;
}

bool moveToEnvironment(int argc, char** argv) noexcept
{
    std::size_t size = 1;
    for (int i = 1; i < argc; ++i)
        if (isLink(argv[i]))
            size += std::strlen(argv[i]) + 21;
    char* value = static_cast<char*>(std::malloc(size));
    if (!value)
        return false;
    char* end = value;
    *end = '\0';
    for (int i = 1; i < argc; ++i) {
        if (!isLink(argv[i]))
            continue;
        const std::size_t length = std::strlen(argv[i]);
        end += std::snprintf(end, 21, "%zu:", length);
        std::memcpy(end, argv[i], length);
        end += length;
        *end = '\0';
    }
    const bool handed = ::setenv(kVariable, value, 1) == 0;
    std::memset(value, 0, size);
    std::free(value);
    if (!handed)
        return false;
    for (int i = 1; i < argc; ++i)
        if (isLink(argv[i]))
            cutToScheme(argv[i]);
    return true;
}

int take(int argc, char** argv, char** envp, char*** links) noexcept
{
    *links = nullptr;
    char** entry = entryOf(envp);
    char* handed = entry ? *entry + kVariableLength + 1 : nullptr;
    const char* cursor = handed;
    char** taken = argc > 1 ? static_cast<char**>(std::calloc(static_cast<std::size_t>(argc), sizeof(char*))) : nullptr;
    int count = 0;
    for (int i = 1; taken && i < argc; ++i) {
        char* argument = argv[i];
        if (!isLink(argument))
            continue;
        char* copy = handed && argument[kSchemeLength] == '\0' ? nextHanded(&cursor) : nullptr;
        if (!copy)
            copy = ::strdup(argument);
        if (!copy)
            continue; // left where it is: handed over as written
        taken[count++] = copy;
        cutToScheme(argument);
    }
    if (entry) {
        std::memset(handed, 0, std::strlen(handed));
        // Out of the array, the later entries moved up: what the process
        // starts later never inherits it.
        for (; *entry; ++entry)
            *entry = *(entry + 1);
    }
    *links = taken;
    return count;
}

} // namespace vell::launchlinks
