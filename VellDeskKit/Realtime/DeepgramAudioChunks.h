#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace vell {

// Cuts audio for the provider: appends `appending` to `pending` and takes out
// every chunk that is ready, in order. Chunks hold at most one second of
// audio; without `flush` a rest shorter than 20 ms stays in `pending`, with
// it any rest goes out, padded with zero bytes to 20 ms. A rate or channel
// count below 1 counts as 1.
std::vector<QByteArray> deepgramAudioChunks(
    QByteArray& pending, const QByteArray& appending, bool flush, std::int64_t sampleRate, std::int64_t channels);

} // namespace vell
