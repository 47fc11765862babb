#pragma once

// The accessibility library (libatspi) and the GObject and GIO libraries
// only the accessibility and application-launching code uses are opened when
// that code first calls into them, not when the application starts. Each of
// their functions the code calls is defined in AtspiLibraries.cpp as a
// forwarder to the real one. Where a library cannot be opened, its calls
// fail the way the library reports a failure (no object, no children, an
// initialisation that finds no bus), so the callers' own error paths run;
// the cause is logged once. GLib itself is linked as usual: Qt's event loop
// needs it anyway.
namespace vell::atspilibraries {

// Whether this process has tried to open libatspi.
bool atspiLoaded();

} // namespace vell::atspilibraries
