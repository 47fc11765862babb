#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "MainWindow", which several sources here share:
// MainWindowTr::tr("...") looks the text up under "MainWindow" in the interface
// language's installed translator.
struct MainWindowTr {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

} // namespace vell
