#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Recording", which several sources here share:
// RecordingTr::tr("...") looks the text up under "Recording" in the interface
// language's installed translator.
struct RecordingTr {
    Q_DECLARE_TR_FUNCTIONS(Recording)
};

} // namespace vell
