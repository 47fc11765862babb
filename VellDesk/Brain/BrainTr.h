#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Brain", which several sources here share:
// BrainTr::tr("...") looks the text up under "Brain" in the interface
// language's installed translator.
struct BrainTr {
    Q_DECLARE_TR_FUNCTIONS(Brain)
};

} // namespace vell
