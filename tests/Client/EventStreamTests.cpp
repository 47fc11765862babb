/*
 * Checks how the bytes of a server-sent event stream become typed events, first at the reader and
 * parsers alone, then through APIClient against local servers. In most reader tests readChunks
 * feeds pieces of a body to an EventStreamReader, which writes to a continuation, and then drains
 * the stream at the other end. Expected events are written out by hand, or come from parsing the
 * frame alone, from the payload codec or from reading the body in one piece, so that the way a
 * body is cut must not change the result. The client tests add request bodies, pacing, refusals,
 * token refresh, broken connections, logs and crash reports.
 */
#include "Client/APIClientCalls.h"
#include "Client/AssistantClient.h"
#include "Client/CompanionStreamParser.h"
#include "Client/DictationCleanupStreamParser.h"
#include "Client/DictationClient.h"
#include "Client/EventStreamReader.h"
#include "Client/StreamFrameError.h"
#include "ClientTestSupport.h"
#include "Foundation/Reporting/Log.h"
#include "ResettingStreamServer.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace vell;
using vell::test::collect;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::runTask;
using Event = CompanionStreamEvent;

namespace {

// A recorded answer: comments, CRLF frames, a JSON payload over two data
// lines, an ignored id line and three LFs between frames.
const QByteArray kRecorded = ": keep-alive\n\n"
                             "event: turn_start\ndata: {\"message_id\":\"m1\",\"conversation_id\":\"c1\"}\n\n"
                             "event:token\r\ndata:{\"text\":\"Hel\"}\r\n\r\n"
                             "id: 7\nevent:   token  \ndata: {\"text\":\n"
                             "data: \"lo\"}\n\n\n"
                             "event: citation\ndata: {\"index\":1,\"segment_id\":\"s\",\"recording_id\":\"r\","
                             "\"start_ms\":null,\"span_start\":0,\"span_end\":4}\n\n"
                             "event: done\ndata: {\"message_id\":\"m1\",\"model\":\"x\",\"latency_ms\":1234}\n\n"
                             "event: token\ndata: {\"text\":\"after done\"}";

// What kRecorded must give. The comment frame yields nothing, the payload split over two data
// lines joins into one token, and a null start_ms reads as an empty optional. The done event does
// not close the stream: the token after it, which has no delimiter, is still read when the input
// finishes.
std::vector<Event> recordedEvents()
{
    return {
        Event::TurnStart { "m1", "c1" },
        Event::Token { "Hel" },
        Event::Token { "lo" },
        CompanionStreamCitation { 1, "s", "r", std::nullopt, std::nullopt, 0, 4 },
        Event::Done { "m1", "x", 1234 },
        Event::Token { "after done" },
    };
}

// Runs a reader over the chunks and returns all it delivered, including any error event. The
// smaller limit lets a test reach the oversize rule with short bodies.
std::vector<Event> readChunks(
    const std::vector<QByteArray>& chunks, qsizetype limit = EventStreamReader<CompanionStreamParser>::kMaxFrameBytes)
{
    auto [stream, continuation] = makeStream<Event>();
    EventStreamReader<CompanionStreamParser> reader(continuation, limit);
    for (const auto& chunk : chunks) {
        // feed returns false once the reader has ended the stream, and later chunks are then not
        // offered.
        if (!reader.feed(chunk))
            break;
    }
    // Parses a last frame that has no delimiter. It is called after a refused chunk too, so a
    // reader that has failed must not add a second event here.
    reader.finishInput();
    std::vector<Event> events;
    // tryNext takes what is already queued and comes back empty instead of waiting, so no event
    // loop is needed.
    while (auto event = stream.tryNext())
        events.push_back(std::move(*event));
    return events;
}

// Joins code and message so that one prefix checks both. Another kind of event gives a placeholder
// that matches no expected prefix and reads clearly in a failure.
QString errorMessage(const Event& event)
{
    const auto* error = event.as<Event::Error>();
    return error ? QString::fromStdString(error->code + ": " + error->message) : QStringLiteral("<not an error>");
}

} // namespace

TEST(EventStreamReader, GivesTheSameEventsAtEverySplitOfARecordedStream)
{
    const auto expected = recordedEvents();
    EXPECT_EQ(readChunks({ kRecorded }), expected);
    // Both parts are non-empty at each split. The cuts fall inside field names, inside JSON,
    // between CR and LF and between the two line ends of a delimiter.
    for (qsizetype split = 1; split < kRecorded.size(); ++split) {
        EXPECT_EQ(readChunks({ kRecorded.left(split), kRecorded.mid(split) }), expected) << "split at " << split;
    }
    // One byte to a chunk, so every frame has to be put together from many carried pieces.
    std::vector<QByteArray> bytes;
    for (char c : kRecorded)
        bytes.emplace_back(1, c);
    EXPECT_EQ(readChunks(bytes), expected);
}

TEST(EventStreamReader, ReadsAStreamOfManyFramesAlikeInPiecesOfEverySize)
{
    // Frames of many lengths, some far longer than a piece, with both
    // delimiters, a two-line payload now and then, and a frame that ends the
    // body without its delimiter.
    QByteArray body;
    std::vector<Event> expected;
    for (int i = 0; i < 300; ++i) {
        // The number in front makes each text distinct, so a lost or swapped frame shows. The
        // filler runs from 0 to 693 letters: i = 50 gives "50" and 350 times 'y', i = 100 gives
        // "100" alone.
        const std::string text = std::to_string(i) + std::string(std::size_t(i * 7 % 700), char('a' + i % 26));
        // The break between the two data lines falls between JSON tokens, where the newline that
        // joins them is mere whitespace.
        if (i % 11 == 5) {
            body += "event: token\ndata: {\"text\":\n";
            body += "data: \"" + QByteArray::fromStdString(text) + "\"}\n\n";
        } else {
            const char* lineEnd = i % 3 == 0 ? "\r\n" : "\n";
            body += QByteArray("event: token") + lineEnd + "data: {\"text\":\"" + QByteArray::fromStdString(text)
                + "\"}" + lineEnd + lineEnd;
        }
        expected.push_back(Event::Token { text });
    }
    // Has no delimiter, so it is finishInput that must deliver it.
    body += "event: token\ndata: {\"text\":\"last\"}";
    expected.push_back(Event::Token { "last" });
    // The whole body in one piece must be right first; otherwise each piece size below would
    // repeat the same failure.
    ASSERT_EQ(readChunks({ body }), expected);
    // The sizes run from single bytes to many frames at once, with neighbours on both sides of 64
    // and 256.
    for (const qsizetype piece : { 1, 2, 3, 63, 64, 65, 255, 256, 257, 1000, 4096, 16384 }) {
        std::vector<QByteArray> pieces;
        for (qsizetype at = 0; at < body.size(); at += piece)
            pieces.push_back(body.mid(at, piece));
        EXPECT_EQ(readChunks(pieces), expected) << "pieces of " << piece;
    }
}

TEST(EventStreamReader, ReadsFramesLongerThanWhatIsJoinedToACarriedFrameAlikeInLargePieces)
{
    // Frames around and past a kilobyte, among short ones, read in pieces
    // large enough to hold many frames, with and without a frame limit that
    // some of them pass.
    QByteArray body;
    for (int i = 0; i < 60; ++i) {
        const int lengths[] = { 3, 40, 900, 1000, 1020, 1100, 2000, 60 };
        // The added i varies the length between rounds of the table: i = 5 gives 1105 letters, i =
        // 13 gives 1113. Frame 40 gets 5000 instead of 43; the longest of the others has 2054, so
        // it alone passes the limit of 3000.
        const std::string text(std::size_t(i == 40 ? 5000 : lengths[i % 8] + i), char('a' + i % 26));
        body += (i % 7 == 3 ? "event: token\r\ndata: {\"text\":\"" : "event: token\ndata: {\"text\":\"")
            + QByteArray::fromStdString(text) + (i % 7 == 3 ? "\"}\r\n\r\n" : "\"}\n\n");
    }
    for (const qsizetype limit : { EventStreamReader<CompanionStreamParser>::kMaxFrameBytes, qsizetype(3000) }) {
        // The reader's own result for the undivided body is the measure here. At the limit of 3000
        // that is the 40 tokens before the long frame and then the error.
        const auto expected = readChunks({ body }, limit);
        // Guards against an agreement of nearly empty lists, which would prove nothing about the
        // pieces.
        ASSERT_GT(expected.size(), 10u);
        for (const qsizetype piece : { 1025, 1100, 1500, 2047, 3000, 4096, 7000, 16384 }) {
            std::vector<QByteArray> pieces;
            for (qsizetype at = 0; at < body.size(); at += piece)
                pieces.push_back(body.mid(at, piece));
            EXPECT_EQ(readChunks(pieces, limit), expected) << "pieces of " << piece << ", limit " << limit;
        }
    }
}

// A failing frame gives its error as the last event and closes the stream, whether it failed at
// its lines, its event name or its payload.
TEST(EventStreamReader, EndsWithOneErrorEventOnAFailingFrame)
{
    struct Case {
        QByteArray stream;
        QString message;
    };
    // Messages are matched as prefixes; those ending in a colon and a space leave the codec's own
    // detail open. The size in the UTF-8 message leaves out the delimiter: that stream has 14
    // bytes and the frame 12. The case with {"text":5} has no delimiter, so its failure comes from
    // finishInput.
    const Case cases[] = {
        { "event: token\ndata: {\"text\":\"a\"}\n\nbogus line\n\nevent: token\ndata: {\"text\":\"b\"}\n\n",
            "parse_error: Malformed SSE frame: Unrecognized line: bogus line" },
        { "id: 1\n\n", "parse_error: Malformed SSE frame: Frame missing event: field" },
        { ": c\nid: 2\n\n", "parse_error: Malformed SSE frame: Frame missing event: field" },
        { "event: token\n\n", "parse_error: Malformed SSE frame: Frame for event 'token' has no data: line" },
        { QByteArray("event: t\xff\nda\n\n", 14),
            "parse_error: Malformed SSE frame: Frame is not valid UTF-8 (12 bytes)" },
        { "event: Token\ndata: {}\n\n", "parse_error: Unknown SSE event type: Token" },
        { "event: token\ndata: {\"text\":5}", "parse_error: Failed to decode token payload: " },
        { "event: citation\ndata: {\"index\":1,\"segment_id\":\"s\",\"recording_id\":\"r\",\"span_end\":4}\n\n",
            "parse_error: Failed to decode citation payload: " },
        { "event: desktop_action\ndata: {\"action_id\":\"a\"}\n\n",
            "parse_error: Failed to decode desktop_action payload: " },
    };
    for (const Case& c : cases) {
        const auto events = readChunks({ c.stream });
        // back() below needs at least one event.
        ASSERT_FALSE(events.empty()) << c.stream.constData();
        EXPECT_TRUE(errorMessage(events.back()).startsWith(c.message)) << qPrintable(errorMessage(events.back()));
        // Counted over the whole list, since looking at the last event alone would miss an error
        // delivered earlier.
        const auto errors
            = std::count_if(events.begin(), events.end(), [](const Event& e) { return e.as<Event::Error>(); });
        EXPECT_EQ(errors, 1);
    }
    // The frames before the failure stand; none after it is read.
    const auto first = readChunks({ cases[0].stream });
    // The token "a" and the error; the well-formed token "b" behind the bad line must not appear.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], Event(Event::Token { "a" }));
}

// The data's UTF-8 is checked by the payload's parse; a frame with invalid
// UTF-8 in its data still fails as a frame, whatever else would fail first.
TEST(EventStreamReader, InvalidUtf8InTheDataFailsTheFrame)
{
    // Each frame but the first also has a fault of its own or splits its data, so the UTF-8
    // failure has to win over a decode error, an unknown event, an absent event line and a bad
    // line.
    const QByteArray frames[] = {
        "event: token\ndata: {\"text\":\"a\xff\"}", // a payload that would decode
        "event: token\ndata: {\"text\":5,\"x\":\"\xff\"}", // one that would not
        "event: Token\ndata: {\"a\":\"\xff\"}", // an unknown event
        "event: token\ndata: {\"text\":\ndata: \"\xc3\"}", // across two data lines
        "data: \"\xff\"", // no event line
        "event: token\ndata: \"\xff\"\nbogus", // before a bad line
    };
    for (const QByteArray& frame : frames) {
        const auto events = readChunks({ frame + "\n\n" });
        ASSERT_EQ(events.size(), 1u) << frame.constData();
        // The size is that of the frame without the two LFs added above: the first frame reports
        // 32 bytes, not 34.
        EXPECT_EQ(errorMessage(events.back()),
            QStringLiteral("parse_error: Malformed SSE frame: Frame is not valid UTF-8 (%1 bytes)").arg(frame.size()));
    }
}

// The reader reads a frame of one event line and one data line as it cuts
// it, or knows where its lines start and reads it without searching it again:
// every such frame, and every near miss, reads as the frame read line by line.
TEST(EventStreamReader, ReadsTwoLineFramesAsTheLinesRead)
{
    // Near misses of the usual shape: odd blanks around the name, including U+00A0 and U+200A, a
    // lone CR, absent colons, empty values, swapped or foreign lines and stray line ends after the
    // data. What each one yields is not written here; the reader just has to agree with the
    // parser.
    const QByteArray frames[] = {
        "event: token\ndata: {\"text\":\"a\"}",
        "event:token\r\ndata:{\"text\":\"b\"}",
        "event:\ttoken \ndata:  {\"text\":\"c\"}",
        "event: \xc2\xa0token\xe2\x80\x8a\ndata: {\"text\":\"d\"}",
        "event: to\xc3\xa9ken\ndata: {}",
        QByteArray("event: t\xff\ndata: {}"),
        "event: token\rx\ndata: {\"text\":\"e\"}",
        "event: token\ndata {\"text\":\"f\"}",
        "event: token\ndata:",
        "event:\ndata: {}",
        "events: token\ndata: {}",
        "data: {\"text\":\"g\"}\nevent: token",
        "id: 1\nevent: token",
        ": note\ndata: {}",
        "event: token\n: note",
        "event: token\r\r\ndata: {\"text\":\"h\"}",
        "event: token\ndata: {\"text\":\"i\"}\r",
        "event: token\ndata: {\"text\":\"j\"}\ndata: ",
        "event: token\ndata: {\"text\":\"k\"}\n",
        "event: token\ndata:{\"text\":\"l\"}\n\r",
        // Event lines longer than one 16-byte load, ASCII or not.
        "event:     token           \ndata: {\"text\":\"m\"}",
        "event: a_much_longer_name_\xc3\xa9\ndata: {}",
        QByteArray("event: a_much_longer_name_\xff\ndata: {}"),
        "event: a_much_longer_name_that_runs_on_past_two_loads_\xe2\x80\x8a\ndata: {}",
    };
    // The measure for the reader: the frame is parsed by itself, a frame that yields nothing
    // becomes an empty list, and a thrown error becomes the parse_error event that the reader
    // sends in its place.
    const auto lineByLine = [](const QByteArray& frame) -> std::vector<Event> {
        try {
            auto event = CompanionStreamParser::parseFrameData(frame);
            return event ? std::vector<Event> { std::move(*event) } : std::vector<Event> {};
        } catch (const CompanionStreamError& error) {
            return { Event::Error { "parse_error", error.localizedDescription().toStdString() } };
        }
    };
    for (const QByteArray& frame : frames) {
        const auto expected = lineByLine(frame);
        EXPECT_EQ(readChunks({ frame + "\n\n" }), expected) << frame.constData();
        // After a first frame, and with the frame cut at every byte.
        const QByteArray first = "event: token\ndata: {\"text\":\"0\"}\n\n";
        auto afterFirst = expected;
        afterFirst.insert(afterFirst.begin(), Event(Event::Token { "0" }));
        // The split counts from the end of the first frame, so that frame always arrives whole.
        // The last value, frame.size() + 1, leaves one LF of the delimiter for the second chunk.
        for (qsizetype split = 1; split < frame.size() + 2; ++split) {
            const QByteArray whole = first + frame + "\n\n";
            EXPECT_EQ(readChunks({ whole.left(first.size() + split), whole.mid(first.size() + split) }), afterFirst)
                << frame.constData() << " split at " << split;
        }
    }
}

TEST(EventStreamReader, ReadsFramesAlikeWhereverTheirLineEndsFallInTheBuffer)
{
    // Each frame is followed by more of the stream, so that the reader has
    // bytes to spare after it, and its line ends move across the first 64
    // bytes of the frame.
    const std::string trailerText(70, 'z');
    const QByteArray trailer = "event: token\ndata: {\"text\":\"" + QByteArray::fromStdString(trailerText) + "\"}\n\n";
    // As the reader would see frame and trailer together: a frame that parses, with or without an
    // event, is followed by the trailer's token, while a failing one ends the stream and the
    // trailer is never read.
    const auto lineByLine = [&trailerText](const QByteArray& frame) -> std::vector<Event> {
        std::vector<Event> events;
        try {
            if (auto event = CompanionStreamParser::parseFrameData(frame))
                events.push_back(std::move(*event));
        } catch (const CompanionStreamError& error) {
            return { Event::Error { "parse_error", error.localizedDescription().toStdString() } };
        }
        events.push_back(Event::Token { trailerText });
        return events;
    };
    // In the frames that pad the event line after "event: token", the first LF sits at offset 12 +
    // pad and so moves from 12 to 76, across the 64-byte mark at pad 52. The frames with padded
    // text move the end of the data line instead.
    for (int pad = 0; pad <= 64; ++pad) {
        const QByteArray text(pad, 'x');
        // Blanks after the name are not part of it, so padding the event line leaves a valid token
        // frame valid.
        const QByteArray blanks(pad, ' ');
        const QByteArray frames[] = {
            "event: token\ndata: {\"text\":\"" + text + "\"}",
            "event: token" + blanks + "\ndata: {\"text\":\"a\"}",
            "event: token\r\ndata: {\"text\":\"" + text + "\"}",
            "event: token\ndata: {\"text\":\"" + text + "\"}\r",
            "event: token\ndata: {\"text\":\"" + text + "\"}\nid: 1",
            "event: token\ndata:" + text,
            "event: to\xc3\xa9ken" + blanks + "\ndata: {}",
            "event: token\xe2\x80\x8a" + blanks + "\xe2\x80\x8a\ndata: {\"text\":\"b\"}",
            "event: t\xff" + blanks + "\ndata: {}",
            "event: token" + blanks + "\ndat: {}",
        };
        for (const QByteArray& frame : frames) {
            EXPECT_EQ(readChunks({ frame + "\n\n" + trailer }), lineByLine(frame))
                << frame.toStdString() << " (" << frame.size() << " bytes)";
        }
    }
}

TEST(EventStreamReader, CarriesFreeFormAndOptionalFieldsAsSent)
{
    // The service's error stands before the narration on purpose: the narration arrives only if an
    // error sent as data leaves the stream open, unlike the reader's own parse_error.
    const auto events
        = readChunks({ "event: desktop_action\ndata: {\"action_id\":\"a\",\"command\":null}\n\n"
                       "event: action_result\ndata: {\"action_id\":\"a\",\"status\":\"ok\",\"detail\":\"d\","
                       "\"undo_token\":null}\n\n"
                       "event: error\ndata: {\"code\":\"busy\",\"message\":\"later\"}\n\n"
                       "event: narration\ndata: {\"text\":\"n\",\"extra\":1}\n\n" });
    ASSERT_EQ(events.size(), 4u);
    const auto* action = events[0].as<Event::DesktopAction>();
    ASSERT_TRUE(action);
    // The command is kept as a JSON value, so a null that was sent stays a null. The deviceTarget
    // that was not sent and the undo_token sent as null both read as unset.
    EXPECT_TRUE(action->command.isNull());
    EXPECT_FALSE(action->deviceTarget);
    EXPECT_FALSE(events[1].as<Event::ActionResult>()->undoToken);
    EXPECT_EQ(events[2], Event(Event::Error { "busy", "later" })) << "a service error does not end the stream";
    // The payload's unknown key "extra" is ignored, not refused.
    EXPECT_EQ(events[3], Event(Event::Narration { "n" }));
}

TEST(EventStreamReader, RefusesAnOversizedFrameAndFindsLongFramesInLinearTime)
{
    auto [stream, continuation] = makeStream<Event>();
    EventStreamReader<CompanionStreamParser> reader(continuation);
    // No line end at all, so the reader can never cut a frame and has to carry everything.
    const QByteArray piece(64 * 1024, 'x');
    bool open = true;
    // The last piece may start at the limit itself, so the total is sure to pass it. The bound
    // also ends the loop with open still true if the reader never refuses, which fails the test
    // instead of running on.
    for (qsizetype sent = 0; open && sent <= EventStreamReader<CompanionStreamParser>::kMaxFrameBytes;
         sent += piece.size())
        open = reader.feed(piece);
    EXPECT_FALSE(open);
    const auto last = stream.tryNext();
    ASSERT_TRUE(last);
    EXPECT_TRUE(errorMessage(*last).startsWith(QStringLiteral("stream_error:")));
    // The reader closes the stream itself on refusal; finishInput has not been called here.
    EXPECT_TRUE(stream.isFinished());
}

TEST(EventStreamReader, AFrameOverTheLimitFailsEvenWithItsDelimiterInTheSameChunk)
{
    using Reader = EventStreamReader<CompanionStreamParser>;
    // The payload alone has as many letters as the limit allows for the whole frame, so the lines
    // around it push it over.
    const QByteArray big = "event: token\ndata: {\"text\":\"" + QByteArray(Reader::kMaxFrameBytes, 'x') + "\"}";
    auto [stream, continuation] = makeStream<Event>();
    Reader reader(continuation);
    EXPECT_FALSE(reader.feed(big + "\n\nevent: token\ndata: {\"text\":\"b\"}\n\n"));
    const auto only = stream.tryNext();
    ASSERT_TRUE(only);
    EXPECT_TRUE(errorMessage(*only).startsWith(QStringLiteral("stream_error:"))) << qPrintable(errorMessage(*only));
    // The short token behind the long frame came in the same chunk and must still be dropped.
    EXPECT_FALSE(stream.tryNext());
    EXPECT_TRUE(stream.isFinished());

    // At a smaller limit: a frame of exactly the limit passes however it is
    // split, one byte more fails, delimited, split or left unterminated.
    const QByteArray atLimit = "event: token\ndata: {\"text\":\"" + QByteArray(30, 'y') + "\"}";
    // The delimiter does not count: this frame has 60 bytes and passes. Fed byte by byte, the
    // reader has taken 61 bytes after the first LF and must still wait for the second before it
    // judges the frame.
    const qsizetype limit = atLimit.size();
    // Feeds the body in steps until it ends or a piece is refused, then finishes the input in both
    // cases, so that a second event after a refusal would show.
    const auto read = [limit](const QByteArray& body, qsizetype step) {
        auto [events, output] = makeStream<Event>();
        Reader limited(output, limit);
        for (qsizetype at = 0; at < body.size() && limited.feed(body.mid(at, step)); at += step) { }
        limited.finishInput();
        std::vector<Event> out;
        while (auto event = events.tryNext())
            out.push_back(std::move(*event));
        return out;
    };
    // One letter more, 61 bytes, is over the limit.
    const QByteArray over = "event: token\ndata: {\"text\":\"" + QByteArray(31, 'y') + "\"}";
    // The longest body here has 65 bytes, so a step of 1000 delivers it in one chunk.
    for (const qsizetype step : { qsizetype(1), qsizetype(7), qsizetype(1000) }) {
        EXPECT_EQ(read(atLimit + "\n\n", step), std::vector<Event> { Event::Token { std::string(30, 'y') } }) << step;
        EXPECT_EQ(read(atLimit, step), std::vector<Event> { Event::Token { std::string(30, 'y') } }) << step;
        // A CRLF delimiter must not change the count, and a frame without a delimiter is held to
        // the same limit.
        for (const QByteArray& body : { over + "\n\n", over + "\r\n\r\n", over }) {
            const auto events = read(body, step);
            ASSERT_EQ(events.size(), 1u) << step;
            EXPECT_TRUE(errorMessage(events[0]).startsWith(QStringLiteral("stream_error:"))) << step;
        }
    }
}

TEST(EventStreamReader, ACancelledReaderDeliversNothingMore)
{
    auto [stream, continuation] = makeStream<Event>();
    EventStreamReader<CompanionStreamParser> reader(continuation);
    // The first frame is complete and goes out at once; the second waits in the reader for its
    // delimiter.
    EXPECT_TRUE(reader.feed("event: token\ndata: {\"text\":\"a\"}\n\nevent: token\ndata: {\"text\":\"b\"}"));
    reader.cancel();
    // Without the cancel this call would parse the waiting frame and deliver "b".
    reader.finishInput();
    // The delimiter comes too late: a cancelled reader refuses input as a failed one does.
    EXPECT_FALSE(reader.feed("\n\n"));
    // An event handed over before the cancel stays in the stream and can still be taken.
    ASSERT_EQ(stream.tryNext(), std::optional<Event>(Event::Token { "a" }));
    EXPECT_FALSE(stream.tryNext()) << "the unterminated frame is not parsed after a cancel";
}

// A token's payload of the one usual shape is read straight off the tape;
// every payload, of that shape or not, reads as the codec decodes it.
TEST(EventStreamReader, ReadsTokenPayloadsAsTheCodecDecodesThem)
{
    // The usual shape first, then escapes, an empty text, extra and repeated keys, a nested
    // "text", a key in another case, wrong types and values that are not objects. A shortcut that
    // looked just for the first "text" would go wrong on several of them.
    const QByteArray payloads[] = {
        R"({"text":"a"})",
        R"({ "text" : "b\u00e9\n" })",
        R"({"text":""})",
        R"({"text":"c","x":1})",
        R"({"x":[1,{"text":"no"}],"text":"d"})",
        R"({"text":"e","text":"f"})",
        R"({"text":null})",
        R"({"text":5})",
        R"({"text":{"text":"g"}})",
        R"({"Text":"h"})",
        R"({})",
        R"([{"text":"i"}])",
        R"("text")",
    };
    for (const QByteArray& payload : payloads) {
        // The codec sets the expectation, failures included: its error text must appear behind the
        // prefix that the parser puts before payload errors.
        std::vector<Event> expected;
        try {
            expected.push_back(Event::Token { json::decode<eventstream::TextPayload>(payload).text });
        } catch (const json::DecodeError& error) {
            expected.push_back(Event::Error {
                "parse_error", "Failed to decode token payload: " + error.localizedDescription().toStdString() });
        }
        // Once cut at a delimiter during feed and once left for finishInput, since a frame can end
        // either way.
        for (const char* end : { "\n\n", "" })
            EXPECT_EQ(readChunks({ "event: token\ndata: " + payload + end }), expected) << payload.constData();
    }
}

TEST(DictationCleanupStreamParser, ReadsItsOwnTable)
{
    using D = DictationCleanupStreamEvent;
    // Fields that are null, like the model here, and fields that are not sent at all both read as
    // empty optionals.
    EXPECT_EQ(DictationCleanupStreamParser::parseFrame(
                  u"event: done\ndata: {\"text\":\"t\",\"latency_ms\":5,\"model\":null}"),
        std::optional<D>(D::Done { "t", std::nullopt, 5, std::nullopt, std::nullopt, std::nullopt }));
    // The comparison has to tell an unset last field from a zero, or the check above could pass
    // with a wrong value.
    EXPECT_NE(D(D::Done { "t", {}, 5, {}, {}, std::nullopt }), D(D::Done { "t", {}, 5, {}, {}, 0 }));
    try {
        // A citation is a known event in the assistant's stream but not in this parser's table, so
        // it must throw this parser's own error type.
        DictationCleanupStreamParser::parseFrame(u"event: citation\ndata: {}");
        ADD_FAILURE() << "an assistant event was accepted";
    } catch (const DictationCleanupStreamError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown SSE event type: citation"));
    }
    // A frame of comments alone is no failure: the parser returns no event.
    EXPECT_FALSE(DictationCleanupStreamParser::parseFrame(u": only a comment\n\n"));
}

// The parser can also turn a plain stream of byte arrays into events, with no network reply behind
// it.
TEST(EventStreams, ParseAnyByteStream)
{
    auto [bytes, feed] = makeStream<QByteArray>();
    // The cut at 30 bytes falls inside an event name: the first piece ends with "event:
    // turn_star".
    feed.yield(kRecorded.left(30));
    feed.yield(kRecorded.mid(30));
    // The end of the input is what releases the last frame, which has no delimiter.
    feed.finish();
    EXPECT_EQ(collect(CompanionStreamParser::events(std::move(bytes))), recordedEvents());
}

// Members are built in the order written, and that order matters: the client needs the service's
// address, and the crash backend is installed before the client exists. Each test gets a new set.
class EventStreamClientTest : public ::testing::Test {
protected:
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    APIClient client { fake.baseUrl() };
};

TEST_F(EventStreamClientTest, StreamsAnAnswerChunkByChunk)
{
    client.setAccessToken(QStringLiteral("tok"));
    std::vector<QByteArray> pieces;
    // Pieces of 17 bytes pay no heed to where lines and frames end, so the client has to carry
    // partial frames between reads.
    for (qsizetype at = 0; at < kRecorded.size(); at += 17)
        pieces.push_back(kRecorded.mid(at, 17));
    // The route is written decoded, with a blank in the chat's id.
    fake.on("POST", "/api/companion/chats/c 1/messages").reply(FakeResponse::eventStream(pieces, 1));
    // The date sent is that of the given time zone: 23:30 UTC on 31 January is 02:30 on 1 February
    // in Moscow, hence "2025-02-01" in the body below.
    const QDateTime when(QDate(2025, 1, 31), QTime(23, 30), Qt::UTC);
    auto stream = runTask(client.assistant().sendCompanionMessage(QStringLiteral("c 1"), QStringLiteral("hi"),
        std::nullopt, QStringLiteral("f1"), {}, when, QTimeZone("Europe/Moscow")));
    EXPECT_EQ(collect(std::move(stream)), recordedEvents());
    const auto sent = fake.requests()[0];
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    EXPECT_EQ(sent.header("Cache-Control"), "no-cache");
    // The argument passed as nullopt leaves no key in the body, while the empty list of
    // capabilities is still sent as [].
    EXPECT_EQ(sent.body,
        R"({"content":"hi","client_local_date":"2025-02-01","client_timezone":"Europe/Moscow",)"
        R"("viewing_folder_id":"f1","client_capabilities":[]})");
}

TEST_F(EventStreamClientTest, ABacklogIsHandedOnAPieceATurnAndWholeBeforeItsEnd)
{
    // 2 MB of frames sent at once and the reply ended: whatever the socket
    // has buffered, one turn of the event loop hands on no more than 64 KiB
    // of it, every event once and in order, and the end after the last.
    client.setAccessToken(QStringLiteral("tok"));
    constexpr int kFrames = 40000;
    QByteArray body;
    // Numbers padded to eight digits give each frame the same 40 bytes, so events can be converted
    // to bytes by a plain product below.
    for (int i = 0; i < kFrames; ++i)
        body += "event: token\ndata: {\"text\":\"" + QByteArray::number(i).rightJustified(8, '0') + "\"}\n\n";
    const qsizetype frameBytes = body.size() / kFrames;
    fake.on("POST", "/api/companion/chats/c1/messages").reply(FakeResponse::eventStream({ body }));
    auto stream = runTask(client.assistant().sendCompanionMessage(QStringLiteral("c1"), QStringLiteral("hi"),
        std::nullopt, std::nullopt, {}, QDateTime::currentDateTimeUtc(), QTimeZone::utc()));

    int turn = 0;
    QTimer ticks;
    // A timer with interval 0 fires once each time the event loop goes round, so turn numbers the
    // rounds.
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++turn; });
    ticks.start();
    // The coroutine gets the stream and the counter as parameters, which are kept in its own
    // frame; captures would live in the lambda object and could be gone after a suspension. The
    // counter is read through the pointer anew for each event.
    auto drain = [](AsyncStream<Event> source, int* turnNow) -> QCoro::Task<std::vector<std::pair<int, Event>>> {
        std::vector<std::pair<int, Event>> seen;
        while (auto value = co_await source.next())
            seen.emplace_back(*turnNow, std::move(*value));
        co_return seen;
    };
    const auto seen = runTask(drain(std::move(stream), &turn), 30000);
    ASSERT_EQ(seen.size(), std::size_t(kFrames));
    std::map<int, int> perTurn;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto* token = seen[i].second.as<Event::Token>();
        ASSERT_NE(token, nullptr) << "event " << i;
        // The text must equal the event's position, which rules out lost, repeated and reordered
        // events together.
        ASSERT_EQ(token->text, QByteArray::number(qlonglong(i)).rightJustified(8, '0').toStdString());
        ++perTurn[seen[i].first];
    }
    int most = 0;
    for (const auto& [at, count] : perTurn)
        most = std::max(most, count);
    // The spare frame allows for one begun in an earlier piece and completed in this turn. The
    // bound is 65536 + 40 bytes, so up to 1639 events of 40 bytes may share a turn.
    EXPECT_LE(qsizetype(most) * frameBytes, 64 * 1024 + frameBytes) << "over " << perTurn.size() << " turns";
}

TEST_F(EventStreamClientTest, AnUnsuccessfulReplyThrowsBeforeAnyStream)
{
    // Longer than the part of an error body that the client reads, so the cut at 65536 shows.
    fake.on("POST", "/api/dictation/cleanup/stream").reply(FakeResponse::text(500, QByteArray(100000, 'e')));
    try {
        // The error comes out of the task that would have returned the stream, so a caller never
        // holds a stream for a refused request.
        runTask(client.dictation().streamDictationCleanup(
            QStringLiteral("x"), { QStringLiteral(" a "), QStringLiteral("A") }));
        ADD_FAILURE() << "a 500 opened a stream";
    } catch (const APIError& error) {
        EXPECT_EQ(error.statusCode(), 500);
        EXPECT_EQ(error.message()->size(), 65536) << "the error body is read up to 64 KiB";
    }
    // The vocabulary is trimmed and its duplicates dropped without regard to case: " a " and "A"
    // leave the one entry "a".
    EXPECT_EQ(fake.requests()[0].body, R"({"text":"x","vocabulary":["a"]})");
}

TEST(EventStreamCut, AConnectionResetInsideAChunkEndsTheStreamWithOneError)
{
    vell::test::ResettingStreamServer server("event: token\ndata: {\"text\":\"a\"}\n\n");
    APIClient client(server.baseUrl());
    auto events = collect(runTask(client.dictation().streamDictationCleanup(QStringLiteral("x"), {})));
    // Shows that the reset did take place, and once, so the events below are those of a cut
    // stream.
    EXPECT_EQ(server.resets(), 1);
    ASSERT_EQ(events.size(), 2u);
    // The frame received whole before the cut is still delivered.
    EXPECT_EQ(events[0], DictationCleanupStreamEvent(DictationCleanupStreamEvent::Token { "a" }));
    const auto* error = events[1].as<DictationCleanupStreamEvent::Error>();
    ASSERT_NE(error, nullptr);
    // Under load Qt 6.4 still reports this reset as a clean end now and then;
    // the cut frame is then the one that fails. Never a second event.
    EXPECT_TRUE(error->code == "stream_error" || error->code == "parse_error") << error->code << ": " << error->message;
}

// Qt 6.4 may report a cut inside a chunked body as a clean end: what it then
// hands over is a reply that ends in the middle of a frame, which must fail
// as that frame, never pass for a complete answer.
TEST_F(EventStreamClientTest, AReplyThatEndsInsideAFrameEndsWithOneParseError)
{
    // The second piece stops inside the JSON and the reply then ends normally, so the end of input
    // makes the reader parse the fragment, which fails.
    fake.on("POST", "/api/dictation/cleanup/stream")
        .reply(FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"a\"}\n\n", "event: token\ndata: {\"te" }));
    auto events = collect(runTask(client.dictation().streamDictationCleanup(QStringLiteral("x"), {})));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], DictationCleanupStreamEvent(DictationCleanupStreamEvent::Token { "a" }));
    const auto* error = events[1].as<DictationCleanupStreamEvent::Error>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, "parse_error") << error->message;
    // An empty vocabulary is left out of the body altogether.
    EXPECT_EQ(fake.requests()[0].body, R"({"text":"x"})");
}

TEST_F(EventStreamClientTest, RefreshesOnceOn401BeforeStreaming)
{
    client.setAccessToken(QStringLiteral("old"));
    client.setRefreshToken(QStringLiteral("r"));
    fake.on("POST", "/api/auth/refresh").reply(200, R"({"access_token":"new","token_type":"bearer"})");
    // The replies are used up in order: the first request gets the 401 and the repeated one gets
    // the stream.
    fake.on("POST", "/api/dictation/cleanup/stream")
        .reply(401, R"({"detail":"expired"})")
        .reply(FakeResponse::eventStream({ "event: done\ndata: {\"text\":\"ok\",\"latency_ms\":1}\n\n" }));
    vell::test::LogCapture logs;
    auto events = collect(runTask(client.dictation().streamDictationCleanup(QStringLiteral("x"), {})));
    // The body of the 401 must not reach the stream as an event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(fake.refreshCount(), 1);
    // The list is filtered by path, so the refresh request is not in it and index 1 is the
    // repeated request.
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/dictation/cleanup/stream"))[1].header("Authorization"),
        "Bearer new");
    // The retry writes its lines and leaves its breadcrumb as the first try.
    QStringList lines;
    for (const auto& line : logs.entries(vell::Log::api()))
        lines << line.message;
    // Two pairs of lines and no more: the refresh in between writes nothing to this log category.
    EXPECT_EQ(lines,
        (QStringList { "→ POST /api/dictation/cleanup/stream", "← POST /api/dictation/cleanup/stream (401)",
            "→ POST /api/dictation/cleanup/stream", "← POST /api/dictation/cleanup/stream (200)" }));
    const auto crumbs = crash->breadcrumbs(QStringLiteral("api"));
    // The refresh leaves no breadcrumb in this category either; the size is asserted because both
    // entries are indexed below.
    ASSERT_EQ(crumbs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(crumbs[i].message, QStringLiteral("POST /api/dictation/cleanup/stream"));
        EXPECT_EQ(crumbs[i].data->value(QStringLiteral("statusCode")).toInt(), i == 0 ? 401 : 200);
    }
}

// A stream's retry that fails in transport is reported with no extra values
// of its own (the gateway adds the method and path), and logged as an error
// as the first try would be.
TEST_F(EventStreamClientTest, AFailedRetryIsReportedWithoutExtrasAndLogged)
{
    // Expects one report in total, so neither the 401 before the retry nor a second layer may have
    // reported as well. It clears the backend afterwards, so that a later check starts from zero.
    const auto expectOneBareReport = [this] {
        ASSERT_EQ(crash->errors().size(), 1);
        const QVariantMap extras = crash->errors()[0].scope.extras;
        EXPECT_FALSE(extras.contains(QStringLiteral("retry")));
        EXPECT_EQ(extras.value(QStringLiteral("method")), QStringLiteral("POST"));
        crash->clear();
    };
    // The failure must surface as an APIError of the network kind, thrown before a stream is
    // returned; any other exception escapes and fails the test.
    const auto failsAsNetwork = [](APIClient& streaming) {
        try {
            runTask(streaming.dictation().streamDictationCleanup(QStringLiteral("x"), {}));
            ADD_FAILURE() << "a failed connection opened a stream";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::networkError);
        }
    };
    vell::test::LogCapture logs;
    client.setAccessToken(QStringLiteral("old"));
    client.setRefreshToken(QStringLiteral("r"));
    fake.on("POST", "/api/auth/refresh").reply(200, R"({"access_token":"new","token_type":"bearer"})");
    // The 401 sets off the refresh and the retry, and the retry then meets a reply that is not
    // valid HTTP, which counts as a failure of the connection and not as a status.
    fake.on("POST", "/api/dictation/cleanup/stream").reply(401, "{}").reply(FakeResponse::garbage(""));
    failsAsNetwork(client);
    expectOneBareReport();
    QStringList lines;
    for (const auto& line : logs.entries(vell::Log::api()))
        lines << line.message;
    // The failed retry has its "→" line like the first try, but ends in "✗" where an answered
    // request has "←" and its status.
    EXPECT_EQ(lines,
        (QStringList { "→ POST /api/dictation/cleanup/stream", "← POST /api/dictation/cleanup/stream (401)",
            "→ POST /api/dictation/cleanup/stream", "✗ POST /api/dictation/cleanup/stream failed" }));
    // The text alone does not show the level, so it is checked separately.
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"✗ POST /api/dictation/cleanup/stream failed"));
}
