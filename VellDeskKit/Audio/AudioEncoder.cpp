/*
 * Encodes through pcm16Data and passes its result on, none included.
 */
#include "Audio/AudioEncoder.h"

#include "Audio/PCM16.h"

namespace vell {

std::optional<QByteArray> AudioEncoder::encode(const PCMBuffer& buffer) const
{
    return pcm16Data(buffer);
}

} // namespace vell
