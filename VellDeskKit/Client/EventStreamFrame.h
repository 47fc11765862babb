#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace vell::json {
class ParserLease;
}

namespace vell {

// The range of a frame delimiter in a buffer: [start, end).
struct FrameDelimiter {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const FrameDelimiter&) const = default;
};

// A frame reduced by the line grammar: its event name and its data lines
// joined with LF, both UTF-8. They point into the frame's bytes or into the
// scratch text the frame was parsed with, so they live as long as both.
struct EventStreamFrame {
    std::string_view event;
    std::string_view data;
    // The memory after data stays readable for json::kParsePadding bytes, so
    // the payload is parsed where it lies.
    bool padded = false;
    // The size of the whole frame, for its error messages.
    qsizetype frameBytes = 0;
    // The parser the payload is decoded with, when the reader holds one for
    // its frames; else the thread's next free one.
    json::ParserLease* parser = nullptr;
};

// What the reader knows of a frame it has cut, besides its bytes: the memory
// after the frame stays readable for json::kParsePadding bytes (`padded`);
// where its last line starts and where its first line ends, -1 when not
// known (see parseFrameBytes); the parser it holds for its frames, if any.
struct FrameCut {
    bool padded = false;
    qsizetype lastLineStart = -1;
    json::ParserLease* parser = nullptr;
    qsizetype firstLineEnd = -1;
};

// The frame grammar of server-sent events as the service writes them,
// shared by both event streams. `fail` raises the stream's own frame error
// (malformedFrame with the given detail) and does not return.
namespace eventstream {

// The first delimiter (LF LF or CR LF CR LF) that starts at or after `from`.
// `lastLf`, when given, receives the last LF the search passed before the
// delimiter (every LF at or after `from` and before it, or before the end of
// the buffer when there is none), or keeps its value when it passed none.
// `firstLf`, when given and still negative, receives the first LF it passed.
std::optional<FrameDelimiter> findDelimiter(
    QByteArrayView buffer, qsizetype from = 0, qsizetype* lastLf = nullptr, qsizetype* firstLf = nullptr);

using FailFrame = void (*)(const QString& detail);

// A frame's bytes: nothing for an empty frame or one of blank lines and
// comments only; else the frame. Invalid UTF-8 fails with "Frame is not valid
// UTF-8 (<n> bytes)" (utf8Failure), except inside the data, which is left to
// the JSON parser, since it checks its whole text anyway: whoever reads the
// data checks it with dataIsValidUtf8 when the parse fails or is not tried.
// `scratch` holds the joined data when a frame has more than one data line;
// reusing it saves an allocation per frame. `padded`: the memory after the
// frame stays readable for json::kParsePadding bytes. `lastLineStart`: where
// the frame's last line starts, when whoever cut the frame knows it (the byte
// after its last LF, 0 when it has none), so that the last line is not
// searched for an LF again; -1 when not known. `firstLineEnd`: where its
// first LF is, the frame's size when it has none; -1 when not known. With
// both, a frame of one event line and one data line is read without a search.
std::optional<EventStreamFrame> parseFrameBytes(QByteArrayView frame, std::string& scratch, FailFrame fail,
    bool padded = false, qsizetype lastLineStart = -1, qsizetype firstLineEnd = -1);

// The frame the service writes, "event:" line, "data:" line, LF LF, read at
// `from` in one pass while it is cut: returns where the next frame starts and
// sets `frame`, just as findDelimiter and parseFrameBytes would read it. 0
// for bytes of any other shape, a CR among the line ends, an event line that
// is not valid UTF-8, or a frame that has not all come: those go the general
// way. `padded` as for parseFrameBytes.
qsizetype cutServiceFrame(QByteArrayView buffer, qsizetype from, bool padded, EventStreamFrame& frame);

bool dataIsValidUtf8(const EventStreamFrame& frame);
QString utf8Failure(qsizetype frameBytes);

// Frame buffers kept per thread from one reader to the next, so that a
// stream after the first finds its buffer grown and its memory already
// touched: a large frame is then neither copied as it grows nor faulted in
// page by page. takeFrameBuffer gives an empty buffer (a kept one if there
// is one); keepFrameBuffer keeps a few, none above 16 MiB of capacity.
std::string takeFrameBuffer();
void keepFrameBuffer(std::string&& buffer);

} // namespace eventstream

} // namespace vell
