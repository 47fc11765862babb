#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Settings", which several sources here share:
// SettingsTr::tr("...") looks the text up under "Settings" in the interface
// language's installed translator.
struct SettingsTr {
    Q_DECLARE_TR_FUNCTIONS(Settings)
};

} // namespace vell
