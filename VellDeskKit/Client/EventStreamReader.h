#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/StreamFrameError.h"
#include "Foundation/Async/AsyncStream.h"

#include <QByteArray>
#include <QString>

namespace vell {

// Cuts an event-stream body into frames as its bytes arrive and delivers the
// parser's events on the stream. The delimiter search resumes where the last
// one stopped, so a long frame costs linear time; a frame that grows past
// kMaxFrameBytes ends the stream with a "stream_error". Every failure becomes
// one error event, after which the stream ends; once the consumer has let go,
// nothing more is parsed or delivered.
//
// `Parser` provides `using Event`, `static std::optional<Event>
// parseFrameData(QByteArrayView)` (throws StreamFrameError) and
// `static Event makeError(std::string code, std::string message)`.
template <class Parser> class EventStreamReader final {
public:
    using Event = typename Parser::Event;
    static constexpr qsizetype kMaxFrameBytes = 8 * 1024 * 1024;

    explicit EventStreamReader(AsyncStreamContinuation<Event> output)
        : m_output(std::move(output))
    {
    }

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
        m_buffer.append(bytes.data(), bytes.size());
        while (!m_done) {
            const auto delimiter = eventstream::findDelimiter(m_buffer, m_scanFrom);
            if (!delimiter) {
                // Only the last three bytes can still begin a delimiter.
                m_scanFrom = std::max(m_head, m_buffer.size() - 3);
                break;
            }
            const QByteArrayView frame(m_buffer.constData() + m_head, delimiter->start - m_head);
            m_head = delimiter->end;
            m_scanFrom = m_head;
            deliver(frame);
        }
        if (m_done)
            return false;
        if (m_head > 0) {
            m_buffer.remove(0, m_head);
            m_scanFrom -= m_head;
            m_head = 0;
        }
        if (m_buffer.size() > kMaxFrameBytes) {
            fail(QStringLiteral("Event stream frame exceeds %1 bytes").arg(kMaxFrameBytes));
            return false;
        }
        return true;
    }

    // The body ended: what is left is one last frame, which needs no delimiter.
    void finishInput()
    {
        if (m_done)
            return;
        if (!m_output.isTerminated() && m_buffer.size() > m_head)
            deliver(QByteArrayView(m_buffer.constData() + m_head, m_buffer.size() - m_head));
        end();
    }

    // The byte source failed: one "stream_error" event, then the end.
    void fail(const QString& message)
    {
        if (m_done)
            return;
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
    void deliver(QByteArrayView frame)
    {
        try {
            if (auto event = Parser::parseFrameData(frame))
                m_output.yield(std::move(*event));
        } catch (const StreamFrameError& error) {
            m_output.yield(Parser::makeError("parse_error", error.localizedDescription().toStdString()));
            end();
        }
    }

    void end()
    {
        m_done = true;
        m_buffer = QByteArray();
        m_head = 0;
        m_scanFrom = 0;
        m_output.finish();
    }

    AsyncStreamContinuation<Event> m_output;
    QByteArray m_buffer;
    qsizetype m_head = 0; // start of the frame being collected
    qsizetype m_scanFrom = 0; // where the next delimiter search starts
    bool m_done = false;
};

} // namespace vell
