/*
 * Builds the message for a compression failure by inserting code() into fixed text.
 */
#include "Audio/CompressionError.h"

namespace vell {

QString CompressionError::localizedDescription() const
{
    return QStringLiteral("The operation couldn't be completed. (AudioCompressor.CompressionError error %1.)")
        .arg(code());
}

} // namespace vell
