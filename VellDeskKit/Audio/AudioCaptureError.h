#pragma once

#include "Foundation/Error.h"

#include <cstddef>
#include <functional>

namespace vell {

// Failures of the captures and of the shared microphone engine.
class AudioCaptureError final : public Error {
public:
    enum class Kind {
        invalidFormat, // the target format or its converter cannot be built
        permissionDenied,
        engineStartFailed,
        leaseInUse, // the shared engine's single lease is held
        notStarted, // the shared engine was not pre-warmed
    };

    explicit AudioCaptureError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

    // Technical text: callers show their own sentence for the user.
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioCaptureError"); }
    int code() const override { return static_cast<int>(m_kind); }

    friend bool operator==(const AudioCaptureError& a, const AudioCaptureError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace vell

template <> struct std::hash<vell::AudioCaptureError> {
    std::size_t operator()(const vell::AudioCaptureError& error) const noexcept
    {
        return std::hash<int>()(error.code());
    }
};
