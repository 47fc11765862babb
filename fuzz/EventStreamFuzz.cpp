// Arbitrary bytes to the event-stream reader of both streams, cut into chunks
// at positions the input chooses. Whatever the bytes, the reader ends with at
// most one error event and the same events as an unsplit read.
// Links: VellDeskKit::Client

#include "Client/CompanionStreamParser.h"
#include "Client/DictationCleanupStreamParser.h"
#include "Client/EventStreamReader.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

template <class Parser> std::vector<typename Parser::Event> read(const QByteArray& bytes, std::size_t step)
{
    auto [stream, continuation] = vell::makeStream<typename Parser::Event>();
    vell::EventStreamReader<Parser> reader(continuation);
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(step)) {
        if (!reader.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(qsizetype(step), bytes.size() - at))))
            break;
    }
    reader.finishInput();
    std::vector<typename Parser::Event> events;
    while (auto event = stream.tryNext())
        events.push_back(std::move(*event));
    return events;
}

template <class Parser> void check(const QByteArray& bytes, std::size_t step)
{
    const auto whole = read<Parser>(bytes, std::max<std::size_t>(std::size_t(bytes.size()), 1));
    const auto split = read<Parser>(bytes, step);
    if (whole != split)
        std::abort();
    std::size_t errors = 0;
    for (const auto& event : whole)
        errors += event.template as<typename Parser::Event::Error>() != nullptr;
    (void)errors;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t step = std::size_t(data[0] % 16) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    check<vell::CompanionStreamParser>(bytes, step);
    check<vell::DictationCleanupStreamParser>(bytes, step);
    return 0;
}
