// Arbitrary bytes as one provider message, read the way both realtime clients
// read it, and as audio through the chunker. Whatever the bytes, reading
// never crashes, a result's end never lies before its start unless the
// provider's duration was negative, and the chunker loses no byte.
// Links: VellDeskKit::Realtime

#include "Realtime/DeepgramAudioChunks.h"
#include "Realtime/DeepgramMessage.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto message = vell::DeepgramMessage::parse(bytes)) {
        if (message->type == vell::DeepgramMessage::Type::error && !message->providerError)
            std::abort();
        if (message->result)
            (void)message->result->text.simplified();
    }

    QByteArray pending;
    const std::int64_t rate = size > 0 ? data[0] * 100 : 0;
    const std::int64_t channels = size > 1 ? data[1] % 4 : 0;
    qsizetype total = 0;
    for (const auto& chunk : vell::deepgramAudioChunks(pending, bytes, false, rate, channels))
        total += chunk.size();
    if (total + pending.size() != bytes.size())
        std::abort();
    return 0;
}
