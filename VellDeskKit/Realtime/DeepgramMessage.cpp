/*
 * Turns one JSON frame from the provider into a DeepgramMessage. Both parse() overloads build a
 * document and hand its root to read(), which walks the top-level members once and only then acts
 * on the type, because the members may come in any order. A result goes through readResult() and,
 * for its speaker, dominantSpeakerOfWords(); an error goes through readErrorText() and
 * deepgramProviderError(), which answer two different readers. Strings are handled as views while
 * the document exists and copied into QString for the message, so the message can outlive the
 * frame.
 */
#include "Realtime/DeepgramMessage.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonDocument.h"
#include "Foundation/Json/JsonNode.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace vell {

namespace {

// An absent member and one of another type look the same to the caller, which can then simply try
// its next key.
std::optional<std::string_view> stringMember(const json::Node& object, std::string_view key)
{
    const auto member = object.member(key);
    if (member && member->isString())
        return member->string();
    return std::nullopt;
}

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Addition overflows only when both operands have the same sign, so the sign of b alone tells
// which limit was crossed.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Whether key is the literal word; the length is compared first, so that
// the bytes are compared as a constant-sized block.
template <std::size_t N> bool isKey(std::string_view key, const char (&word)[N])
{
    // N counts the terminating zero: "type" is an array of 5 and matches a key of 4 bytes.
    return key.size() == N - 1 && __builtin_memcmp(key.data(), word, N - 1) == 0;
}

// The recording socket's text of an error message, first match wins.
QString readErrorText(const json::Node& object)
{
    // Only the type is checked, so an empty "message" string still wins over the later keys.
    if (const auto message = stringMember(object, "message"))
        return text(*message);
    if (const auto error = object.member("error")) {
        if (error->isString())
            return text(error->string());
        // Once "error" is an object the search ends inside it: without one of the three strings
        // the general text is returned, and the outer "description" and "reason" are not
        // consulted. They are reached when "error" is absent or is neither a string nor an object.
        if (error->isObject()) {
            for (const std::string_view key : { "message", "description", "reason" }) {
                if (const auto value = stringMember(*error, key))
                    return text(*value);
            }
            return QStringLiteral("Deepgram realtime transcription error");
        }
    }
    for (const std::string_view key : { "description", "reason" }) {
        if (const auto value = stringMember(object, key))
            return text(*value);
    }
    return QStringLiteral("Deepgram realtime transcription error");
}

// The members of a "Results" message that its result is read from, found in
// one pass and read off the cursor (the last one of a repeated key counts, as
// Node::member finds it): a flag is true only for JSON true, a number reads
// as 0 unless it is a JSON number.
struct ResultMembers {
    std::optional<json::Node> channel;
    bool isFinal = false;
    bool fromFinalize = false;
    double start = 0;
    double duration = 0;
};

double numberOr(const json::MemberCursor& member, double fallback = 0)
{
    return member.isNumber() ? member.number() : fallback;
}

bool isTrue(const json::MemberCursor& member)
{
    return member.isBool() && member.boolean();
}

// Returns none when the channel is no object, or when "alternatives" is no array, is empty or
// holds anything but objects. Missing or mistyped values inside the first alternative don't reject
// it; they leave the defaults, such as an empty text or a confidence of 0.
std::optional<DeepgramMessage::Result> readResult(
    const ResultMembers& members, json::detail::Tape tape, DeepgramMessage::Speakers speakers)
{
    const auto& channel = members.channel;
    if (!channel || !channel->isObject())
        return std::nullopt;
    std::optional<json::Node> alternatives;
    json::MemberCursor channelMember(*channel, tape);
    while (channelMember.next()) {
        if (isKey(channelMember.key(), "alternatives"))
            alternatives = channelMember.value();
    }
    if (!alternatives || !alternatives->isArray())
        return std::nullopt;
    // Every alternative must be an object; only the first is read.
    std::optional<json::Node> first;
    json::ElementCursor alternative(*alternatives, tape);
    // The loop goes on after the first alternative is found because a later element that is no
    // object still rejects the whole result.
    while (alternative.next()) {
        if (!alternative.isObject())
            return std::nullopt;
        if (!first)
            first = alternative.value();
    }
    if (!first)
        return std::nullopt;

    DeepgramMessage::Result result;
    result.isFinal = members.isFinal;
    result.fromFinalize = members.fromFinalize;
    std::optional<std::string_view> transcript;
    std::optional<json::Node> words;
    json::MemberCursor member(*first, tape);
    while (member.next()) {
        const std::string_view key = member.key();
        // A repeated key of the wrong type clears the earlier value: "transcript" given as "a" and
        // then as 1 leaves the text empty.
        if (isKey(key, "transcript"))
            transcript = member.isString() ? std::optional(member.string()) : std::nullopt;
        else if (isKey(key, "confidence"))
            result.confidence = numberOr(member);
        else if (isKey(key, "words"))
            words = member.value();
    }
    if (transcript)
        result.text = text(*transcript).trimmed();
    result.startMs = deepgramMilliseconds(members.start);
    // Start and duration are rounded separately and then added: 1.0004 s and 0.5004 s give 1000 +
    // 500 = 1500 ms, although their sum would round to 1501. The sum saturates because either part
    // may already be at its limit.
    result.endMs = saturatingAdd(result.startMs, deepgramMilliseconds(members.duration));
    // Going through the words is skipped for interim results when the caller wants speakers of
    // final results only; the speaker then stays unset.
    if (result.isFinal || speakers == DeepgramMessage::Speakers::allResults)
        result.speaker = DeepgramSpeakerLabel::dominantSpeakerOfWords(words);
    return result;
}

} // namespace

std::int64_t deepgramMilliseconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    // The multiplication can itself overflow to infinity. NaN compares false with 0 and therefore
    // ends at the maximum.
    if (!std::isfinite(ms))
        return ms < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    // Converting a double outside the 64-bit range is undefined in C++, so values near the edge
    // are caught before the cast; 9.2e18 lies just below 2^63, about 9.223e18.
    if (ms >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

std::optional<QString> DeepgramSpeakerLabel::dominantSpeaker(const json::Node& alternative)
{
    return dominantSpeakerOfWords(alternative.member("words"));
}

std::optional<QString> DeepgramSpeakerLabel::dominantSpeakerOfWords(const std::optional<json::Node>& words)
{
    if (!words || !words->isArray())
        return std::nullopt;
    // Each speaker's total in the order speakers first speak; a message
    // names few of them.
    QVarLengthArray<std::pair<std::int64_t, double>, 8> totals;
    const json::detail::Tape tape = json::detail::tapeOf(*words);
    json::ElementCursor element(*words, tape);
    while (element.next()) {
        if (!element.isObject())
            continue;
        const json::Node word = element.value();
        // What the word's last "speaker", "start" and "end" hold.
        enum class Speaker { absent, notNumber, integer, fraction } speakerKind = Speaker::absent;
        std::int64_t speakerInteger = 0;
        double speakerValue = 0;
        std::optional<double> start;
        std::optional<double> end;
        json::MemberCursor member(word, tape);
        while (member.next()) {
            const std::string_view key = member.key();
            if (isKey(key, "speaker")) {
                // Integers are read as such, not through a double, which can't hold every whole
                // number above 2^53.
                if (member.isInt()) {
                    speakerKind = Speaker::integer;
                    speakerInteger = member.int64();
                } else if (member.isNumber()) {
                    speakerKind = Speaker::fraction;
                    speakerValue = member.number();
                } else {
                    speakerKind = Speaker::notNumber;
                }
            } else if (isKey(key, "start")) {
                start = member.isNumber() ? std::optional(member.number()) : std::nullopt;
            } else if (isKey(key, "end")) {
                end = member.isNumber() ? std::optional(member.number()) : std::nullopt;
            }
        }
        if (speakerKind == Speaker::absent || speakerKind == Speaker::notNumber)
            continue;
        std::int64_t speaker = speakerInteger;
        if (speakerKind == Speaker::fraction) {
            // A speaker written as 2.0 counts as speaker 2, while 2.5 names nobody and the word is
            // skipped.
            if (speakerValue != std::floor(speakerValue) || speakerValue > 9e15)
                continue;
            speaker = static_cast<std::int64_t>(speakerValue);
        }
        if (speaker < 0)
            continue;
        const double startSeconds = start.value_or(0);
        // A word without an end has no length and falls to the minimum weight below.
        const double endSeconds = end.value_or(startSeconds);
        // The minimum of one millisecond lets words without usable times still count: two such
        // words weigh 0.002 and beat a speaker with one. An infinite length gets the same minimum,
        // since it would otherwise outweigh everything else.
        double weight = std::max(endSeconds - startSeconds, 0.001);
        if (!std::isfinite(weight))
            weight = 0.001;
        const auto found = std::find_if(
            totals.begin(), totals.end(), [speaker](const auto& total) { return total.first == speaker; });
        if (found != totals.end())
            found->second += weight;
        else
            totals.append({ speaker, weight });
    }
    if (totals.empty())
        return std::nullopt;
    // Equal totals: the lowest speaker number wins.
    auto best = totals.front();
    for (const auto& total : totals) {
        if (total.second > best.second || (total.second == best.second && total.first < best.first))
            best = total;
    }
    // "speaker_" and the number's digits, written from the end.
    char label[32];
    // The longest label needs 8 bytes of prefix and 19 digits, 27 in all, so 32 are enough.
    char* start = label + sizeof label;
    auto number = static_cast<std::uint64_t>(best.first);
    // The body runs before the test so that speaker 0 still gets its digit, as "speaker_0".
    do {
        *--start = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    static constexpr std::string_view kPrefix = "speaker_";
    start -= kPrefix.size();
    std::memcpy(start, kPrefix.data(), kPrefix.size());
    return QString::fromLatin1(start, qsizetype(label + sizeof label - start));
}

// The code is the first string among "error", "err_code" and "type", lowercased to match the
// literals below. An "error" that is an object is passed over here. A frame with only "type":
// "Error" gets the code "error", matches no case and ends as an internal transcriber error with
// that code as its message.
ProviderError deepgramProviderError(const json::Node& object)
{
    QString code = QStringLiteral("unknown");
    for (const std::string_view key : { "error", "err_code", "type" }) {
        if (const auto value = stringMember(object, key)) {
            code = text(*value).toLower();
            break;
        }
    }
    std::optional<QString> message;
    for (const std::string_view key : { "message", "description", "reason" }) {
        if (const auto value = stringMember(object, key)) {
            message = text(*value);
            break;
        }
    }
    if (code == u"invalid_api_key" || code == u"authentication_error" || code == u"unauthorized"
        || code == u"forbidden")
        return ProviderError::authError(message);
    // Quota and rate limit errors carry no provider text; the message found above is dropped for
    // them.
    if (code == u"insufficient_quota" || code == u"billing_hard_limit_reached")
        return ProviderError::of(ProviderError::Kind::quotaExceeded);
    if (code == u"rate_limit_exceeded" || code == u"too_many_requests")
        return ProviderError::rateLimited();
    if (code == u"unsupported_model")
        return ProviderError::unsupportedModel(message.value_or(QString()));
    return ProviderError::transcriberInternal(message.value_or(code));
}

// A decoding failure becomes none; exceptions of other kinds pass through to the caller.
std::optional<DeepgramMessage> DeepgramMessage::parse(QByteArrayView utf8, Speakers speakers)
{
    try {
        const json::Document document(std::string_view(utf8.data(), std::size_t(utf8.size())));
        return read(document.root(), speakers);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

std::optional<DeepgramMessage> DeepgramMessage::parse(const QByteArray& utf8, Speakers speakers)
{
    try {
        // A frame read with room past its end is parsed where it lies.
        const json::Document document(utf8);
        return read(document.root(), speakers);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

std::optional<DeepgramMessage> DeepgramMessage::read(const json::Node& root, Speakers speakers)
{
    if (!root.isObject())
        return std::nullopt;
    std::optional<std::string_view> type;
    ResultMembers members;
    json::MemberCursor member(root);
    while (member.next()) {
        const std::string_view key = member.key();
        if (isKey(key, "type"))
            type = member.isString() ? std::optional(member.string()) : std::nullopt;
        else if (isKey(key, "channel"))
            members.channel = member.value();
        else if (isKey(key, "is_final"))
            members.isFinal = isTrue(member);
        else if (isKey(key, "from_finalize"))
            members.fromFinalize = isTrue(member);
        else if (isKey(key, "start"))
            members.start = numberOr(member);
        else if (isKey(key, "duration"))
            members.duration = numberOr(member);
    }
    // Only a missing or non-string type drops the frame. An unknown type string still yields a
    // message, with the type left at other.
    if (!type)
        return std::nullopt;
    DeepgramMessage message;
    if (*type == "Results") {
        message.type = Type::results;
        // The message keeps the type results even when no result could be read.
        message.result = readResult(members, member.tape(), speakers);
    } else if (*type == "UtteranceEnd") {
        message.type = Type::utteranceEnd;
    } else if (*type == "Metadata") {
        message.type = Type::metadata;
    } else if (*type == "Error" || *type == "error") {
        message.type = Type::error;
        message.errorText = readErrorText(root);
        message.providerError = deepgramProviderError(root);
    }
    return message;
}

} // namespace vell
