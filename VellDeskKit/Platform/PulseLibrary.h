#pragma once

#include <QCoroTask>

// libpulse is opened when the sound server is first connected to, not when
// the application starts: the library and the dozen it brings with it
// (libpulsecommon, libsndfile and its codecs, libasyncns) are no longer
// loaded and bound on the way to the first window. Each libpulse function
// the code calls is defined in PulseLibrary.cpp as a forwarder to the real
// one. Every connection is made by PulseContext::connect, which opens the
// library first (load() below) and fails with a clear error where it is
// missing, so no other forwarder runs without it; one that did would fail as
// libpulse reports a failure of its own (a null object, a negative status,
// PA_INVALID_INDEX), with the cause logged once.
namespace vell::pulse {

// Opens the library the first time, on a worker, so that the main thread
// never waits for the loader; every caller meanwhile awaits the same
// opening. Whether the library is open. Main thread.
QCoro::Task<bool> load();

// Whether this process has tried to open the library.
bool libraryLoaded();

// The library's file name, for the error where it is missing.
const char* libraryName();

} // namespace vell::pulse
