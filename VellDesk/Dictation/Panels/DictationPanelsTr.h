#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "DictationPanels", which several sources here share:
// DictationPanelsTr::tr("...") looks the text up under "DictationPanels" in the interface
// language's installed translator.
struct DictationPanelsTr {
    Q_DECLARE_TR_FUNCTIONS(DictationPanels)
};

} // namespace vell
