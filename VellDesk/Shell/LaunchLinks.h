#pragma once

// The "velldesk:" links of a launch's command line, moved out of it: the
// command line is what `ps` shows any local user, the environment only this
// user. Plain C throughout: the `velldesk` command runs it before anything
// else, with nothing but the C library loaded, and the application before
// any library's constructor.
namespace vell::launchlinks {

// The environment variable in which the command hands the links to the
// application: each link as "<length in bytes>:<bytes>", in the order of
// the command line. Its presence says the command started the application.
inline constexpr char kVariable[] = "VELLDESK_LAUNCH_LINKS";

// In the command: each "velldesk:" argument of argv is cut to its scheme
// where it stands, and the links go into the variable. False when memory
// runs out; the command line is then left as it was.
bool moveToEnvironment(int argc, char** argv) noexcept;

// In the application: the launch's links, in order, each a copy made with
// malloc, in an array of at most argc entries (*links; null when there are
// none). An argument cut to its scheme takes the next link the variable
// holds; any other "velldesk:" argument is copied and then cut itself. The
// variable is read from `envp`, the environment's own array (before the C
// library's start the process's `environ` is not set yet), wiped where it
// stands and taken out of the array. The number of links.
int take(int argc, char** argv, char** envp, char*** links) noexcept;

// Whether `envp` holds the variable: the command started this process.
bool startedByCommand(char** envp) noexcept;

} // namespace vell::launchlinks
