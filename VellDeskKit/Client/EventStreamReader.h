#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/StreamFrameError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Json/JsonDocument.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <string>

namespace vell {

// Cuts an event-stream body into frames as its bytes arrive and delivers the
// parser's events on the stream, each as soon as its frame is cut (the
// events of one chunk under one lock of the stream, a batch's). The
// delimiter search resumes where the last one stopped, so a long frame costs
// linear time; the frame buffer and the scratch text of the grammar are kept
// from frame to frame. A frame longer than the limit (kMaxFrameBytes unless
// another is given) ends the stream with a "stream_error", whether or not its
// delimiter has come. Every failure becomes one error event, after which the
// stream ends; once the consumer has let go, nothing more is parsed or
// delivered.
//
// `Parser` provides `using Event`, `static std::optional<Event>
// parseFrameData(QByteArrayView, std::string& scratch, bool padded)` (throws
// StreamFrameError) and `static Event makeError(std::string code,
// std::string message)`. A parser that also provides `static void
// parseFrameInto(QByteArrayView, std::string& scratch, const FrameCut&,
// std::optional<Event>& out)` gets each event built where the stream buffers
// it, what the reader knows of the frame (where its last line starts) and one
// JSON parser for the frames of each chunk. One that also provides `static
// void eventFor(const EventStreamFrame&, std::optional<Event>& out)` gets the
// frames of the service's own shape read by the reader as it cuts them
// (cutServiceFrame), the grammar skipped.
template <class Parser> class EventStreamReader final {
public:
    using Event = typename Parser::Event;
    static constexpr qsizetype kMaxFrameBytes = 8 * 1024 * 1024;

    explicit EventStreamReader(AsyncStreamContinuation<Event> output, qsizetype maxFrameBytes = kMaxFrameBytes)
        : m_output(std::move(output))
        , m_maxFrameBytes(maxFrameBytes)
        , m_buffer(eventstream::takeFrameBuffer())
    {
    }
    ~EventStreamReader() { eventstream::keepFrameBuffer(std::move(m_buffer)); }
    EventStreamReader(const EventStreamReader&) = delete;
    EventStreamReader& operator=(const EventStreamReader&) = delete;

    bool isDone() const { return m_done; }

    // Takes the next bytes of the body. Returns false once the reader has
    // ended, so the source can stop reading.
    bool feed(QByteArrayView bytes)
    {
        if (m_done)
            return false;
        if (m_output.isTerminated()) {
            cancel();
            return false;
        }
        // The chunk's events go to the stream under one lock, the batch's,
        // closed before anything else uses the stream and when feed returns.
        m_batching = true;
        struct Closing {
            EventStreamReader& reader;
            ~Closing() { reader.closeBatch(); }
        } closing { *this };
        std::optional<json::ParserLease> parser;
        if constexpr (kReadsServiceFrames) {
            // The service's frames that lie whole in the chunk are read where
            // they lie, as long as the parser has room to read past them;
            // only what is left is copied. A frame carried over from the last
            // chunk most likely ends early in this one: it is joined with the
            // chunk's first bytes alone, and once it is cut the rest is read
            // from the chunk again.
            qsizetype at = 0;
            if (!m_buffer.empty() && bytes.size() > kJoinedBytes) {
                const auto carried = qsizetype(m_buffer.size());
                if (!cutBuffered(bytes.first(kJoinedBytes), parser))
                    return false;
                if (m_head < carried)
                    return cutBuffered(bytes.sliced(kJoinedBytes), parser) && keepRest();
                at = m_head - carried;
                m_buffer.clear();
                m_head = 0;
                m_scanFrom = 0;
                m_lastLf = -1;
                m_firstLf = -1;
            }
            if (m_buffer.empty()) {
                at = cutInPlace(bytes, at, parser);
                if (m_done)
                    return false;
                bytes = bytes.sliced(at);
            }
        }
        return cutBuffered(bytes, parser) && keepRest();
    }

    // The body ended: what is left is one last frame, which needs no delimiter.
    void finishInput()
    {
        if (m_done)
            return;
        const qsizetype length = qsizetype(m_buffer.size()) - m_head;
        if (length > m_maxFrameBytes) {
            failOversized();
            return;
        }
        if (!m_output.isTerminated() && length > 0)
            deliver(QByteArrayView(m_buffer.data() + m_head, length), FrameCut { true });
        end();
    }

    // The byte source failed: one "stream_error" event, then the end.
    void fail(const QString& message)
    {
        if (m_done)
            return;
        closeBatch();
        m_output.yield(Parser::makeError("stream_error", message.toStdString()));
        end();
    }

    // Cancelled: nothing more is delivered and the buffer is not parsed.
    void cancel()
    {
        if (!m_done)
            end();
    }

private:
    // How much of a chunk is joined with a frame carried over from the last.
    static constexpr qsizetype kJoinedBytes = 1024;

    // Delivers the service's frames that start at `at` in the chunk while
    // each ends at least json::kParsePadding bytes before the chunk does;
    // returns where the first one left starts.
    qsizetype cutInPlace(QByteArrayView bytes, qsizetype at, std::optional<json::ParserLease>& parser)
    {
        while (!m_done) {
            EventStreamFrame frame;
            const qsizetype next = eventstream::cutServiceFrame(bytes, at, true, frame);
            if (next <= 0 || next > bytes.size() - qsizetype(json::kParsePadding) || frame.frameBytes > m_maxFrameBytes)
                break;
            at = next;
            if (!parser)
                parser.emplace();
            frame.parser = &*parser;
            deliverWith([&](std::optional<Event>& out) { Parser::eventFor(frame, out); });
        }
        return at;
    }

    // Appends the bytes to the frame buffer and delivers every frame whose
    // delimiter has come; false once the reader has ended.
    bool cutBuffered(QByteArrayView bytes, std::optional<json::ParserLease>& parser)
    {
        m_buffer.append(bytes.data(), std::size_t(bytes.size()));
        // Room for the JSON parser to read past the last frame, so that
        // payloads are parsed where they lie.
        if (m_buffer.capacity() < m_buffer.size() + json::kParsePadding)
            m_buffer.reserve(2 * m_buffer.size() + json::kParsePadding);
        const QByteArrayView buffer(m_buffer.data(), qsizetype(m_buffer.size()));
        while (!m_done) {
            if constexpr (kReadsServiceFrames) {
                if (m_scanFrom == m_head) {
                    EventStreamFrame frame;
                    const qsizetype next = eventstream::cutServiceFrame(buffer, m_head, true, frame);
                    if (next > 0 && frame.frameBytes <= m_maxFrameBytes) {
                        m_head = next;
                        m_scanFrom = next;
                        m_lastLf = -1;
                        m_firstLf = -1;
                        if (!parser)
                            parser.emplace();
                        frame.parser = &*parser;
                        deliverWith([&](std::optional<Event>& out) { Parser::eventFor(frame, out); });
                        continue;
                    }
                }
            }
            const auto delimiter = eventstream::findDelimiter(buffer, m_scanFrom, &m_lastLf, &m_firstLf);
            if (!delimiter) {
                // Only the last three bytes can still begin a delimiter.
                m_scanFrom = std::max(m_head, buffer.size() - 3);
                break;
            }
            const qsizetype length = delimiter->start - m_head;
            if (length > m_maxFrameBytes) {
                failOversized();
                return false;
            }
            const qsizetype head = m_head;
            // Every LF of the frame has been passed by the searches since it
            // began: its last line starts after the last of them. (An LF of
            // a CR LF CR LF split across chunks was passed before its
            // delimiter was seen; then the start is not known.)
            const qsizetype lastLineStart
                = m_lastLf >= delimiter->start ? -1 : (m_lastLf >= head ? m_lastLf + 1 - head : 0);
            // Likewise its first line ends at the first of them.
            const qsizetype firstLineEnd
                = lastLineStart == 0 ? length : (lastLineStart > 0 && m_firstLf >= head ? m_firstLf - head : -1);
            m_head = delimiter->end;
            m_scanFrom = m_head;
            m_lastLf = -1;
            m_firstLf = -1;
            if (!parser)
                parser.emplace();
            deliver(
                QByteArrayView(buffer.data() + head, length), FrameCut { true, lastLineStart, &*parser, firstLineEnd });
        }
        return !m_done;
    }

    // Drops the cut frames from the buffer once a chunk is read; false when
    // what is left is over the limit.
    bool keepRest()
    {
        closeBatch();
        if (m_head > 0) {
            m_buffer.erase(0, std::size_t(m_head));
            m_scanFrom -= m_head;
            if (m_lastLf >= 0)
                m_lastLf -= m_head;
            if (m_firstLf >= 0)
                m_firstLf -= m_head;
            m_head = 0;
        }
        // Up to three bytes at the end may begin the delimiter.
        if (qsizetype(m_buffer.size()) - 3 > m_maxFrameBytes) {
            failOversized();
            return false;
        }
        return true;
    }

    void failOversized() { fail(QStringLiteral("Event stream frame exceeds %1 bytes").arg(m_maxFrameBytes)); }

    static constexpr bool kBuildsInPlace
        = requires(QByteArrayView frame, std::string& scratch, const FrameCut& cut, std::optional<Event>& out)
    {
        Parser::parseFrameInto(frame, scratch, cut, out);
    };
    static constexpr bool kReadsServiceFrames
        = kBuildsInPlace && requires(const EventStreamFrame& frame, std::optional<Event>& out)
    {
        Parser::eventFor(frame, out);
    };

    void deliver(QByteArrayView frame, const FrameCut& cut)
    {
        if constexpr (kBuildsInPlace) {
            deliverWith([&](std::optional<Event>& out) { Parser::parseFrameInto(frame, m_scratch, cut, out); });
        } else {
            try {
                if (auto event = Parser::parseFrameData(frame, m_scratch, cut.padded))
                    m_output.yield(std::move(*event));
            } catch (const StreamFrameError& error) {
                failParse(error);
            }
        }
    }

    // The event built where the stream buffers it, in the chunk's batch
    // while feed reads a chunk.
    template <class Build> void deliverWith(Build&& build)
    {
        try {
            YieldResult result;
            if (m_batching) {
                if (!m_batch)
                    m_batch.emplace(m_output);
                result = m_batch->yieldBuilt(build);
            } else {
                result = m_output.yieldBuilt(build);
            }
            // The consumer has let go: nothing more is parsed.
            if (result == YieldResult::terminated)
                end();
        } catch (const StreamFrameError& error) {
            failParse(error);
        }
    }

    void failParse(const StreamFrameError& error)
    {
        closeBatch();
        m_output.yield(Parser::makeError("parse_error", error.localizedDescription().toStdString()));
        end();
    }

    // Ends the chunk's batch, so that the stream is used directly again.
    void closeBatch()
    {
        m_batch.reset();
        m_batching = false;
    }

    void end()
    {
        closeBatch();
        m_done = true;
        eventstream::keepFrameBuffer(std::move(m_buffer));
        m_buffer = std::string();
        m_scratch = std::string();
        m_head = 0;
        m_scanFrom = 0;
        m_lastLf = -1;
        m_firstLf = -1;
        m_output.finish();
    }

    AsyncStreamContinuation<Event> m_output;
    qsizetype m_maxFrameBytes;
    // The bytes since the last frame cut; erasing the cut frames keeps the
    // capacity, so a stream grows it only to its longest frame (and the
    // thread's next reader starts with it).
    std::string m_buffer;
    std::string m_scratch;
    // The batch of the chunk that feed reads, opened at its first event.
    std::optional<typename AsyncStreamContinuation<Event>::Batch> m_batch;
    bool m_batching = false;
    qsizetype m_head = 0; // start of the frame being collected
    qsizetype m_scanFrom = 0; // where the next delimiter search starts
    qsizetype m_lastLf = -1; // the last LF the searches passed, -1 for none
    qsizetype m_firstLf = -1; // the first LF they passed in the frame, -1 for none
    bool m_done = false;
};

} // namespace vell
