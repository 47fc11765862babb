// The `velldesk` command: a small program of the C library alone that takes
// the launch's "velldesk:" links out of its command line (which any local
// user reads in /proc) as soon as it runs, then runs the application in the
// same process, with the links in its environment (which only this user
// reads) and the command line cut to their scheme. Loading the toolkit and
// its libraries takes tens of milliseconds before the application's own code
// can run; this program has none of them to load.
#include "Shell/LaunchLinks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef VELLDESK_APP_RELATIVE
#define VELLDESK_APP_RELATIVE "velldesk-app"
#endif

namespace {

// The application beside this program (a build tree), else where the
// installation puts it relative to this program's folder.
bool findApplication(char* path, std::size_t size)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return false;
    self[length] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash)
        return false;
    *slash = '\0';
    const char* const candidates[] = { "velldesk-app", VELLDESK_APP_RELATIVE };
    for (const char* relative : candidates) {
        const int written = std::snprintf(path, size, "%s/%s", self, relative);
        if (written > 0 && static_cast<std::size_t>(written) < size && ::access(path, X_OK) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: the links out of the command line, kept in the
    // environment's variable for the application.
    if (!vell::launchlinks::moveToEnvironment(argc, argv)) {
        std::fputs("velldesk: not enough memory to start\n", stderr);
        return 127;
    }
    char application[PATH_MAX];
    if (!findApplication(application, sizeof application)) {
        std::fputs("velldesk: the application is not installed beside this program\n", stderr);
        return 127;
    }
    ::execv(application, argv);
    std::fprintf(stderr, "velldesk: could not start %s: %s\n", application, std::strerror(errno));
    return 127;
}
