// Arbitrary bytes to the event-stream reader of both streams, cut into chunks
// at positions the input chooses, with a frame limit small enough for inputs
// to reach it. Whatever the bytes, the reader ends with at most one error
// event of its own, as the last event, and the same events as an unsplit read,
// as a read that tells the parser nothing of where the frame's lines are and
// as one that reads the service's frames as it cuts them.
// Links: VellDeskKit::Client

#include "Client/CompanionStreamParser.h"
#include "Client/DictationCleanupStreamParser.h"
#include "Client/EventStreamReader.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The frame limit of these runs: inputs are a few KiB at most.
constexpr qsizetype kFuzzFrameLimit = 512;

// The reader's own error events carry a code that no service event can: a
// payload's text is valid UTF-8, and this code is not.
constexpr const char* kReaderMark = "\xff";

// The stream's parser, with the reader's own errors marked.
template <class Parser> struct Marked {
    using Event = typename Parser::Event;
    static std::optional<Event> parseFrameData(QByteArrayView frame, std::string& scratch, bool padded)
    {
        return Parser::parseFrameData(frame, scratch, padded);
    }
    static Event makeError(std::string code, std::string message)
    {
        return Parser::makeError(kReaderMark + code, std::move(message));
    }
};

// As above, told what the reader knows of each frame, as the client's
// parsers are.
template <class Parser> struct MarkedWithCut : Marked<Parser> {
    using Event = typename Parser::Event;
    static void parseFrameInto(
        QByteArrayView frame, std::string& scratch, const vell::FrameCut& cut, std::optional<Event>& out)
    {
        Parser::parseFrameInto(frame, scratch, cut, out);
    }
};

// As above, with the frames of the service's own shape read by the reader
// as it cuts them, as the client's parsers have them read.
template <class Parser> struct MarkedAsClient : MarkedWithCut<Parser> {
    using Event = typename Parser::Event;
    static void eventFor(const vell::EventStreamFrame& frame, std::optional<Event>& out)
    {
        Parser::eventFor(frame, out);
    }
};

template <class Parser, template <class> class Reading = Marked>
std::vector<typename Parser::Event> read(const QByteArray& bytes, std::size_t step)
{
    auto [stream, continuation] = vell::makeStream<typename Parser::Event>();
    vell::EventStreamReader<Reading<Parser>> reader(continuation, kFuzzFrameLimit);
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
    using Error = typename Parser::Event::Error;
    const auto whole = read<Parser>(bytes, std::max<std::size_t>(std::size_t(bytes.size()), 1));
    const auto split = read<Parser>(bytes, step);
    if (whole != split)
        std::abort();
    if (read<Parser, MarkedWithCut>(bytes, step) != whole)
        std::abort();
    if (read<Parser, MarkedAsClient>(bytes, step) != whole)
        std::abort();
    std::size_t readerErrors = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto* error = whole[i].template as<Error>();
        if (!error || !error->code.starts_with(kReaderMark))
            continue;
        const std::string code = error->code.substr(1);
        if (code != "parse_error" && code != "stream_error")
            std::abort();
        if (++readerErrors > 1 || i + 1 != whole.size())
            std::abort();
    }
    // A frame past the limit ends the stream, delimited or not.
    const bool overLimit = !whole.empty() && whole.back().template as<Error>()
        && whole.back().template as<Error>()->code == std::string(kReaderMark) + "stream_error";
    if (overLimit && bytes.size() <= kFuzzFrameLimit)
        std::abort();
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
