/*
 * Collects audio bytes across calls and cuts them into full seconds plus one shorter last chunk,
 * working in bytes of two-byte samples.
 */
#include "Realtime/DeepgramAudioChunks.h"

#include <algorithm>

namespace vell {

std::vector<QByteArray> deepgramAudioChunks(
    QByteArray& pending, const QByteArray& appending, bool flush, std::int64_t sampleRate, std::int64_t channels)
{
    // Rates and channel counts come from a minted session: keep the product
    // within range so a hostile value cannot overflow it.
    const std::int64_t rate = std::clamp<std::int64_t>(sampleRate, 1, 1'000'000);
    const std::int64_t count = std::clamp<std::int64_t>(channels, 1, 64);
    const qsizetype bytesPerSecond = qsizetype(rate * count * 2);
    // At 16000 Hz mono a second is 32000 bytes and the minimum 640; at 1 Hz the division gives 0,
    // so 1 is the floor.
    const qsizetype minimumChunk = std::max<qsizetype>(bytesPerSecond * 20 / 1000, 1);

    pending.append(appending);
    std::vector<QByteArray> chunks;
    qsizetype offset = 0;
    while (pending.size() - offset >= bytesPerSecond) {
        chunks.push_back(pending.mid(offset, bytesPerSecond));
        offset += bytesPerSecond;
    }
    const qsizetype rest = pending.size() - offset;
    if (rest > 0 && (flush || rest >= minimumChunk)) {
        QByteArray last = pending.mid(offset);
        // Only a flush gets here with a short rest.
        if (last.size() < minimumChunk)
            last.append(minimumChunk - last.size(), '\0');
        chunks.push_back(std::move(last));
        offset = pending.size();
    }
    // Bytes not sent move to the front and are completed by the next call.
    pending.remove(0, offset);
    return chunks;
}

} // namespace vell
