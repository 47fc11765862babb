#pragma once

#include "Foundation/Error.h"

#include <cstddef>
#include <functional>

namespace vell {

// Why a WAV file could not be re-encoded, besides the file errors
// (AudioFileError) of reading and writing.
class CompressionError final : public Error {
public:
    enum class Kind {
        emptySource, // the WAV file holds no frames
        bufferAllocationFailed, // the transfer buffer cannot be allocated
    };

    explicit CompressionError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioCompressor.CompressionError"); }
    int code() const override { return static_cast<int>(m_kind); }

    friend bool operator==(const CompressionError& a, const CompressionError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace vell

template <> struct std::hash<vell::CompressionError> {
    std::size_t operator()(const vell::CompressionError& error) const noexcept
    {
        return std::hash<int>()(error.code());
    }
};
