#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Shell", which the shell shares with the design
// and platform code below it: ShellTr::tr("Quit") looks "Quit" up under
// "Shell" in the interface language's installed translator. Each area's own
// shared context is declared in that area (Brain/BrainTr.h, ...), and a
// context that one source alone uses in that source.
struct ShellTr {
    Q_DECLARE_TR_FUNCTIONS(Shell)
};

} // namespace vell
