#pragma once

#include "Foundation/Error.h"
#include "Foundation/Text/Translations.h"

namespace vell {

// Summary audio that could not be loaded or did not start; English in both
// interface languages.
class SummaryAudioPlaybackError final : public Error {
public:
    QString localizedDescription() const override { return untranslated("Could not play summary audio."); }
    QString typeName() const override { return QStringLiteral("SummaryAudioPlayback"); }
};

} // namespace vell
