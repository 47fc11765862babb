#pragma once

#include "Foundation/KindedError.h"

namespace vell {

enum class AudioCaptureErrorKind {
    invalidFormat, // the target format or its converter cannot be built
    permissionDenied,
    engineStartFailed,
    leaseInUse, // the shared engine's single lease is held
    notStarted, // the shared engine was not pre-warmed
};

// Failures of the captures and of the shared microphone engine.
class AudioCaptureError final : public KindedError<AudioCaptureErrorKind> {
public:
    static constexpr bool isKindOnly = true;
    using KindedError::KindedError;

    // Technical text: callers show their own sentence for the user.
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioCaptureError"); }
};

} // namespace vell
