#pragma once

#include <QString>
#include <QStringList>

namespace vell::bench {

// Work that a benchmark runs in a fresh process of its own executable, so
// that what it measures there (peak memory) starts from nothing:
//     static const bool registered = registerChild("aac", [](const QStringList& args) { ...; return 0; });
// The benchmark main runs it for `<exe> --bench-child <name> <args...>`.
using ChildMain = int (*)(const QStringList& arguments);

bool registerChild(const char* name, ChildMain main);

// Runs a registered child when the arguments ask for one; its exit status, or
// -1 when they do not.
int runChildIfAsked(int argc, char** argv);

// Peak resident memory, in MiB, of one fresh run of a command (GNU time's
// maximum resident set size); negative when it cannot be run or fails.
double peakMegabytesOfCommand(const QString& program, const QStringList& arguments);

// The same for a registered child of this executable.
double peakMegabytesOfChild(const char* name, const QStringList& arguments);

} // namespace vell::bench
