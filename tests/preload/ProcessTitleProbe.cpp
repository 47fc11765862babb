// Preloaded into a launch by a test: its constructor runs among the
// libraries' own, before the program's main. It reads the process title
// there, as another local user scanning /proc would, and says on standard
// error whether the word in VELLDESK_TITLE_PROBE_WORD was still in it, and
// in which program: the velldesk command or the application it runs.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const char* text)
{
    [[maybe_unused]] const auto written = ::write(2, text, std::strlen(text));
}

[[gnu::constructor]] void probeProcessTitle()
{
    const char* word = std::getenv("VELLDESK_TITLE_PROBE_WORD");
    if (!word || !*word)
        return;
    char title[65536];
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t length = 0;
    for (ssize_t n; length < sizeof title && (n = ::read(fd, title + length, sizeof title - length)) > 0;)
        length += static_cast<std::size_t>(n);
    ::close(fd);
    char program[4096];
    const ssize_t size = ::readlink("/proc/self/exe", program, sizeof program - 1);
    program[size > 0 ? size : 0] = '\0';
    const char* name = std::strrchr(program, '/');
    say(name && std::strcmp(name, "/velldesk-app") == 0 ? "title probe, the application: "
                                                        : "title probe, the command: ");
    say(::memmem(title, length, word, std::strlen(word)) ? "the word is in the process title\n"
                                                         : "the word is not in the process title\n");
}

} // namespace
