#pragma once

#include "Foundation/KindedError.h"

namespace vell {

enum class CompressionErrorKind {
    emptySource, // the WAV file holds no frames
    bufferAllocationFailed, // the transfer buffer cannot be allocated
};

// Why a WAV file could not be re-encoded, besides the file errors
// (AudioFileError) of reading and writing.
class CompressionError final : public KindedError<CompressionErrorKind> {
public:
    static constexpr bool isKindOnly = true;
    using KindedError::KindedError;

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioCompressor.CompressionError"); }
};

} // namespace vell
