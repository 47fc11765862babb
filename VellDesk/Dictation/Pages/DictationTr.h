#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Dictation", which several sources here share:
// DictationTr::tr("...") looks the text up under "Dictation" in the interface
// language's installed translator.
struct DictationTr {
    Q_DECLARE_TR_FUNCTIONS(Dictation)
};

} // namespace vell
