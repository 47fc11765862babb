#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Library", which several sources here share:
// LibraryTr::tr("...") looks the text up under "Library" in the interface
// language's installed translator.
struct LibraryTr {
    Q_DECLARE_TR_FUNCTIONS(Library)
};

} // namespace vell
