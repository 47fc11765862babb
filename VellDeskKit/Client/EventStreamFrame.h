#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// The range of a frame delimiter in a buffer: [start, end).
struct FrameDelimiter {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const FrameDelimiter&) const = default;
};

// A frame reduced by the line grammar: its event name and its data lines
// joined with LF.
struct EventStreamFrame {
    QString event;
    std::string data;
    bool operator==(const EventStreamFrame&) const = default;
};

// The frame grammar of server-sent events as the service writes them,
// shared by both event streams. `fail` raises the stream's own frame error
// (malformedFrame with the given detail) and must not return.
namespace eventstream {

// The first delimiter (LF LF or CR LF CR LF) that starts at or after `from`.
std::optional<FrameDelimiter> findDelimiter(QByteArrayView buffer, qsizetype from = 0);

using FailFrame = std::function<void(const QString& detail)>;

// Nothing for a frame of blank lines and comments only; else the frame.
std::optional<EventStreamFrame> parseFrameText(QStringView frame, const FailFrame& fail);

// As above for a frame's bytes: nothing for an empty frame; invalid UTF-8
// fails with "Frame is not valid UTF-8 (<n> bytes)".
std::optional<EventStreamFrame> parseFrameBytes(QByteArrayView frame, const FailFrame& fail);

} // namespace eventstream

} // namespace vell
