/*
 * Covers both directions of the Deepgram exchange: audio cut into chunks for sending, and JSON
 * frames read into a DeepgramMessage with its result, error text and provider error. The smaller
 * pieces around them are tested alone: rounding to milliseconds, choosing a speaker, comparing
 * errors, selecting among transcripts and comparing text with its spacing simplified. Most tests
 * are tables whose rows are independent of each other. The audio test is a sequence instead, since
 * one pending buffer carries over from call to call.
 */
#include "Foundation/Json/JsonDocument.h"
#include "Realtime/DeepgramAudioChunks.h"
#include "Realtime/DeepgramMessage.h"
#include "Realtime/ProviderError.h"
#include "Realtime/RealtimeTranscriptCandidateSelector.h"
#include "Realtime/SimplifiedText.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

std::vector<qsizetype> sizes(const std::vector<QByteArray>& chunks)
{
    std::vector<qsizetype> out;
    for (const auto& chunk : chunks)
        out.push_back(chunk.size());
    return out;
}

// A frame that does not parse is reported, and the caller then gets an empty message instead of
// reading an empty optional. The check is an EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
DeepgramMessage parsed(const char* json)
{
    auto message = DeepgramMessage::parse(QByteArray(json));
    EXPECT_TRUE(message.has_value()) << json;
    return message.value_or(DeepgramMessage {});
}

} // namespace

TEST(DeepgramAudioChunksTest, CutsSecondsKeepsShortRestsAndPadsTheFlush)
{
    // Passed to each call and changed by it: bytes too few to send wait here for the next call or
    // for a flush, so the order of the steps below matters.
    QByteArray pending;
    // One second of 16000 Hz mono at two bytes a sample is 32000 bytes, so 70000 splits into two
    // full seconds and 6000 more. That rest is long enough to go out at once and leaves nothing
    // pending.
    EXPECT_EQ(sizes(deepgramAudioChunks(pending, QByteArray(70000, 'a'), false, 16000, 1)),
        (std::vector<qsizetype> { 32000, 32000, 6000 }));
    EXPECT_TRUE(pending.isEmpty());

    EXPECT_TRUE(deepgramAudioChunks(pending, QByteArray(300, 'b'), false, 16000, 1).empty());
    EXPECT_EQ(pending.size(), 300);
    const auto flushed = deepgramAudioChunks(pending, {}, true, 16000, 1);
    ASSERT_EQ(flushed.size(), 1U);
    // The 300 bytes held back are filled with zero bytes to 640, which is 20 ms at this rate:
    // 16000 * 2 * 0.02.
    EXPECT_EQ(flushed[0], QByteArray(300, 'b') + QByteArray(340, '\0'));
    EXPECT_TRUE(pending.isEmpty());

    // An empty buffer flushes nothing; rates and channels below 1 count as 1.
    EXPECT_TRUE(deepgramAudioChunks(pending, {}, true, 16000, 1).empty());
    // With rate and channels both taken as 1, a second is two bytes, so five bytes become 2, 2 and
    // 1.
    EXPECT_EQ(
        sizes(deepgramAudioChunks(pending, QByteArray(5, 'c'), false, 0, 0)), (std::vector<qsizetype> { 2, 2, 1 }));
    // A hostile minted rate cannot overflow the chunk size.
    EXPECT_FALSE(deepgramAudioChunks(pending, QByteArray(10, 'd'), true, std::int64_t(1) << 62, 1 << 30).empty());
}

TEST(DeepgramMessageTest, MillisecondsRoundHalvesAwayFromZero)
{
    // Exactly 62.5 ms, a true half: 63 here, and -63 for its negative below, where rounding upward
    // would give -62.
    EXPECT_EQ(deepgramMilliseconds(0.0625), 63);
    EXPECT_EQ(deepgramMilliseconds(-0.0625), -63);
    EXPECT_EQ(deepgramMilliseconds(0.0025), 3);
    // Too large for the integer type, so the result stops at its maximum instead of overflowing.
    EXPECT_EQ(deepgramMilliseconds(1e300), std::numeric_limits<std::int64_t>::max());

    const auto message = parsed(
        R"({"type":"Results","start":1.5,"duration":0.0625,"is_final":true,"channel":{"alternatives":[{"transcript":"  hi  "}]}})");
    ASSERT_TRUE(message.result);
    EXPECT_EQ(message.result->startMs, 1500);
    // The end is start plus duration: 1.5625 s is 1562.5 ms, and the half rounds up.
    EXPECT_EQ(message.result->endMs, 1563);
    EXPECT_EQ(message.result->text, QStringLiteral("hi"));
    // The frame carries neither confidence nor from_finalize; they read as 0 and false.
    EXPECT_EQ(message.result->confidence, 0);
    EXPECT_TRUE(message.result->isFinal);
    EXPECT_FALSE(message.result->fromFinalize);
}

TEST(DeepgramMessageTest, DominantSpeakerTable)
{
    struct Case {
        const char* words;
        std::optional<QString> label;
    };
    // The label goes to the speaker with the most time in total, not in one stretch. In the first
    // row speaker 0 has 0.5 + 0.2 = 0.7 s against 1.0 s. In the second, a word without an end
    // still counts, and its speaker wins over half a millisecond. Negative, fractional and quoted
    // speaker numbers name nobody. With repeated keys the last row reads 3 s for speaker 2 against
    // 2.5 s for speaker 0.
    const Case cases[] = {
        { R"([{"speaker":0,"start":0.0,"end":0.5},{"speaker":1,"start":0.5,"end":1.5},{"speaker":0,"start":1.5,"end":1.7}])",
            QStringLiteral("speaker_1") },
        { R"([{"speaker":0,"start":0.0},{"speaker":2,"start":1.0,"end":1.0005}])", QStringLiteral("speaker_0") },
        { R"([{"speaker":-1,"start":0,"end":5},{"speaker":1.5,"start":0,"end":5},{"speaker":"2","start":0,"end":5}])",
            std::nullopt },
        // equal totals: the lowest number, whoever spoke first; a repeated
        // key: its last value
        { R"([{"speaker":3,"start":0,"end":1},{"speaker":1,"start":1,"end":2}])", QStringLiteral("speaker_1") },
        { R"([{"speaker":0,"speaker":2,"start":0,"end":1,"end":3},{"speaker":0,"start":0,"end":2.5}])",
            QStringLiteral("speaker_2") },
        { R"("not words")", std::nullopt },
        { R"([])", std::nullopt },
    };
    for (const auto& c : cases) {
        // The function takes the object that holds the words, not the array itself, so each row is
        // wrapped in one.
        const QByteArray json = QByteArray(R"({"words":)") + c.words + "}";
        const json::Document document(json);
        EXPECT_EQ(DeepgramSpeakerLabel::dominantSpeaker(document.root()), c.label) << c.words;
    }
}

TEST(DeepgramMessageTest, ErrorClassificationTable)
{
    struct Case {
        const char* json;
        ProviderError expected;
    };
    // The code may come in err_code or in error, and in capitals. Where a row has a reason or
    // description, that text becomes part of the expected error. With neither a code nor a text,
    // the kind is an internal error that says just "error".
    const Case cases[] = {
        { R"({"type":"Error","err_code":"TOO_MANY_REQUESTS"})", ProviderError::rateLimited() },
        { R"({"type":"Error","error":"forbidden","reason":"no access"})",
            ProviderError::authError(QStringLiteral("no access")) },
        { R"({"type":"Error","error":"invalid_api_key"})", ProviderError::authError() },
        { R"({"type":"Error","error":"insufficient_quota"})", ProviderError::of(ProviderError::Kind::quotaExceeded) },
        { R"({"type":"Error","error":"unsupported_model"})", ProviderError::unsupportedModel(QString()) },
        { R"({"type":"Error"})", ProviderError::transcriberInternal(QStringLiteral("error")) },
        { R"({"type":"Error","description":"boom"})", ProviderError::transcriberInternal(QStringLiteral("boom")) },
    };
    for (const auto& c : cases) {
        const auto message = parsed(c.json);
        ASSERT_TRUE(message.providerError) << c.json;
        // Equality includes the text an error carries, so a row checks the wording as well as the
        // kind.
        EXPECT_TRUE(*message.providerError == c.expected)
            << c.json << " got " << message.providerError->fingerprint().toStdString();
    }
}

TEST(DeepgramMessageTest, RecordingSocketErrorTextTable)
{
    struct Case {
        const char* json;
        const char* text;
    };
    // A message goes before error, and error before description. An error object is searched for
    // its own text, and an empty one ends in the default sentence even though a description stands
    // beside it. A number in error is passed over, so the outer reason is used. The type is
    // accepted in lower case too.
    const Case cases[] = {
        { R"({"type":"Error","message":"m","error":"e"})", "m" },
        { R"({"type":"Error","error":"e","description":"d"})", "e" },
        { R"({"type":"Error","error":{"reason":"inner"},"description":"outer"})", "inner" },
        { R"({"type":"Error","error":{},"description":"outer"})", "Deepgram realtime transcription error" },
        { R"({"type":"error","error":5,"reason":"top"})", "top" },
        { R"({"type":"Error"})", "Deepgram realtime transcription error" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.json).errorText, QString::fromUtf8(c.text)) << c.json;
}

// Two outcomes are kept apart. Without a readable object that has a string type, parse returns
// nothing at all. A Results frame whose alternatives are empty or of the wrong type still parses,
// but its message has no result.
TEST(DeepgramMessageTest, UnreadableFramesAreDropped)
{
    for (const QByteArray& frame : { QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"kind":"Results"})"),
             QByteArray(R"({"type":5})"), QByteArray("\xff\xfe{}"), QByteArray() })
        EXPECT_FALSE(DeepgramMessage::parse(frame).has_value()) << frame.toStdString();
    // Results without usable alternatives are ignored whole, flags included.
    for (const char* json :
        { R"({"type":"Results","is_final":true,"from_finalize":true,"channel":{"alternatives":[]}})",
            R"({"type":"Results","channel":{"alternatives":[1]}})", R"({"type":"Results","channel":[]})" })
        EXPECT_FALSE(parsed(json).result.has_value()) << json;
}

TEST(ProviderErrorTest, FingerprintsIgnoreThePayload)
{
    EXPECT_EQ(ProviderError::of(ProviderError::Kind::sessionTimeLimitExceeded).fingerprint(),
        QStringLiteral("provider.session_time_limit"));
    EXPECT_EQ(ProviderError::of(ProviderError::Kind::insufficientAudioActivity).fingerprint(),
        QStringLiteral("provider.insufficient_audio_activity"));
    // The 1500 makes the two errors unequal, yet the next line finds their fingerprints the same.
    // Code that must notice a changed payload has to compare the errors, not the fingerprints.
    EXPECT_FALSE(ProviderError::rateLimited() == ProviderError::rateLimited(1500));
    EXPECT_EQ(ProviderError::rateLimited().fingerprint(), ProviderError::rateLimited(1500).fingerprint());
    EXPECT_TRUE(ProviderError::authError() == ProviderError::authError());
    EXPECT_FALSE(ProviderError::authError() == ProviderError::authError(QStringLiteral("x")));
    EXPECT_FALSE(ProviderError::transcriberInternal(QStringLiteral("a"))
        == ProviderError::transcriberInternal(QStringLiteral("b")));
}

TEST(CandidateSelectorTest, ALaterCandidateWinsOnlyByExtending)
{
    using Candidates = std::vector<std::optional<QString>>;
    struct Case {
        Candidates candidates;
        QString expected;
    };
    // Blank and absent candidates are passed over, and the first with text stands until a later
    // one contains it and adds more, at either end: "world" yields to "hello world". The
    // comparison ignores case and the width of spaces, so "hello world" adds nothing to "Hello
    // World". The winner loses its outer spaces but keeps its own case and inner spacing.
    const Case cases[] = {
        { { u"hello world"_qs, u"Hello world how are you"_qs }, u"Hello world how are you"_qs },
        { { u"hello world"_qs, u"hello"_qs }, u"hello world"_qs },
        { { u"hello"_qs, u"goodbye"_qs }, u"hello"_qs },
        { { std::nullopt, u"  abc  "_qs }, u"abc"_qs },
        { { u"   "_qs, std::nullopt }, QString() },
        { {}, QString() },
        { { u"Hello   World"_qs, u"hello world"_qs }, u"Hello   World"_qs },
        { { u"a"_qs, u"b a"_qs, u"b a c"_qs }, u"b a c"_qs },
        { { u"world"_qs, u"hello world"_qs }, u"hello world"_qs },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealtimeTranscriptCandidateSelector::select(c.candidates), c.expected) << c.expected.toStdString();
}

TEST(DeepgramMessageTest, AFrameWithRoomPastItsEndReadsAsTheSameFrameCopied)
{
    const char* const frames[] = {
        R"({"type":"Results","start":1.25,"duration":0.5,"is_final":true,"from_finalize":true,)"
        R"("channel":{"alternatives":[{"transcript":" a b ","confidence":0.75,)"
        R"("words":[{"speaker":1,"start":1,"end":2},{"speaker":2,"start":2,"end":2.5}]}]}})",
        R"({"type":"Results","is_final":false,"channel":{"alternatives":[{"transcript":"x"},{"transcript":"y"}]}})",
        R"({"type":"Error","error":"rate_limit_exceeded","message":"slow down"})",
        R"({"type":"Metadata"})",
        R"({"type":"Results","channel":{"alternatives":[{"transcript":"unterminated")",
    };
    for (const char* frame : frames) {
        const QByteArray text(frame);
        // The room past the end holds bytes that would change the text if
        // they were read as part of it.
        QByteArray roomy;
        // Reserved before appending, so the 200 braces fit in this same allocation.
        roomy.reserve(text.size() + 256);
        roomy.append(text);
        roomy.append(QByteArray(200, '}'));
        // Shortens the text but keeps the allocation, so braces remain in memory beyond the end.
        roomy.truncate(text.size());
        // Without spare room the second parse would have nothing special to handle, and the
        // comparison would prove nothing.
        ASSERT_GE(roomy.capacity() - roomy.size(), 64) << frame;
        // A view has only a pointer and a size, while the QByteArray below also knows its
        // capacity. The text is the same in both calls.
        const auto copied = DeepgramMessage::parse(QByteArrayView(text));
        const auto inPlace = DeepgramMessage::parse(roomy);
        // Failing is a valid outcome as long as both fail: the unterminated frame must not become
        // readable through the bytes after it.
        ASSERT_EQ(copied.has_value(), inPlace.has_value()) << frame;
        if (!copied)
            continue;
        EXPECT_EQ(copied->type, inPlace->type) << frame;
        EXPECT_EQ(copied->errorText, inPlace->errorText) << frame;
        ASSERT_EQ(copied->result.has_value(), inPlace->result.has_value()) << frame;
        if (copied->result) {
            EXPECT_EQ(copied->result->text, inPlace->result->text);
            EXPECT_EQ(copied->result->isFinal, inPlace->result->isFinal);
            EXPECT_EQ(copied->result->fromFinalize, inPlace->result->fromFinalize);
            EXPECT_EQ(copied->result->startMs, inPlace->result->startMs);
            EXPECT_EQ(copied->result->endMs, inPlace->result->endMs);
            EXPECT_EQ(copied->result->confidence, inPlace->result->confidence);
            EXPECT_EQ(copied->result->speaker, inPlace->result->speaker);
        }
    }
    // The loop shows only that both readings agree, so the first frame is also checked against
    // fixed values. It starts at 1.25 s and lasts 0.5 s, hence 1250 and 1750, and speaker 1 has 1
    // s against 0.5 s.
    const auto first = DeepgramMessage::parse(QByteArray(frames[0]));
    ASSERT_TRUE(first && first->result);
    EXPECT_EQ(first->result->text, QStringLiteral("a b"));
    EXPECT_EQ(first->result->startMs, 1250);
    EXPECT_EQ(first->result->endMs, 1750);
    EXPECT_EQ(first->result->confidence, 0.75);
    EXPECT_TRUE(first->result->fromFinalize);
    EXPECT_EQ(first->result->speaker, QStringLiteral("speaker_1"));

    // A reader that shows interim results without a speaker has it found
    // for final results only.
    const QByteArray words = R"("words":[{"speaker":3,"start":0,"end":1}])";
    for (const bool isFinal : { false, true }) {
        // The two frames differ only in is_final, so a missing speaker can come from nothing else.
        const QByteArray frame = QByteArray(R"({"type":"Results","is_final":)") + (isFinal ? "true" : "false")
            + R"(,"channel":{"alternatives":[{"transcript":"t",)" + words + "}]}}";
        const auto all = DeepgramMessage::parse(frame);
        const auto finalOnly = DeepgramMessage::parse(frame, DeepgramMessage::Speakers::finalResultsOnly);
        ASSERT_TRUE(all && all->result && finalOnly && finalOnly->result);
        EXPECT_EQ(all->result->speaker, QStringLiteral("speaker_3"));
        EXPECT_EQ(finalOnly->result->speaker, isFinal ? std::optional(QStringLiteral("speaker_3")) : std::nullopt);
        EXPECT_EQ(finalOnly->result->text, all->result->text);
    }
}

TEST(SimplifiedTextTest, EqualWhenSimplifiedAgreesWithSimplifiedTable)
{
    // No row states its answer, since the loop takes it from QString::simplified(), which trims
    // the ends and turns each run of whitespace into one space. The rows aim at where a walk
    // through both texts could slip: one text ending first, a space against a letter, and trailing
    // blanks. The no-break and em spaces count as whitespace, and case still matters.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "  ", "" },
        { "a", "a" },
        { " a  b ", "a b" },
        { "a\tb\n", " a b" },
        { "ab", "a b" },
        { "a b", "a bc" },
        { "a bc", "a b" },
        { "a", "" },
        { "abc def", "abc  deg" },
        { "\u00a0word\u2003two ", "word two" },
        { "word", "Word" },
    };
    for (const auto& [first, second] : cases) {
        const QString a = QString::fromUtf8(first);
        const QString b = QString::fromUtf8(second);
        EXPECT_EQ(equalWhenSimplified(a, b), a.simplified() == b.simplified()) << first << " | " << second;
        // Swapped, because a text that runs out first must give the same answer on either side.
        EXPECT_EQ(equalWhenSimplified(b, a), a.simplified() == b.simplified()) << second << " | " << first;
    }
}
