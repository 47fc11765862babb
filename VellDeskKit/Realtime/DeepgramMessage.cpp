#include "Realtime/DeepgramMessage.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonDocument.h"
#include "Foundation/Json/JsonNode.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace vell {

namespace {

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

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The recording socket's text of an error message, first match wins.
QString readErrorText(const json::Node& object)
{
    if (const auto message = stringMember(object, "message"))
        return text(*message);
    if (const auto error = object.member("error")) {
        if (error->isString())
            return text(error->string());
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
// one pass (the last one of a repeated key, as Node::member finds).
struct ResultMembers {
    std::optional<json::Node> channel;
    std::optional<json::Node> isFinal;
    std::optional<json::Node> fromFinalize;
    std::optional<json::Node> start;
    std::optional<json::Node> duration;
};

bool isTrue(const std::optional<json::Node>& member)
{
    return member && member->isBool() && member->boolean();
}

double numberOr(const std::optional<json::Node>& member, double fallback = 0)
{
    return member && member->isNumber() ? member->number() : fallback;
}

std::optional<DeepgramMessage::Result> readResult(const ResultMembers& members)
{
    const auto& channel = members.channel;
    if (!channel || !channel->isObject())
        return std::nullopt;
    const auto alternatives = channel->member("alternatives");
    if (!alternatives || !alternatives->isArray() || alternatives->size() == 0)
        return std::nullopt;
    const json::Node first = (*alternatives)[0];
    if (!first.isObject())
        return std::nullopt;
    // Every alternative must be an object; only the first is read.
    bool allObjects = true;
    alternatives->forEachElement([&](const json::Node& element) { allObjects = allObjects && element.isObject(); });
    if (!allObjects)
        return std::nullopt;

    DeepgramMessage::Result result;
    result.isFinal = isTrue(members.isFinal);
    result.fromFinalize = isTrue(members.fromFinalize);
    std::optional<json::Node> transcript;
    std::optional<json::Node> confidence;
    std::optional<json::Node> words;
    json::MemberCursor member(first);
    while (member.next()) {
        const std::string_view key = member.key();
        if (key == "transcript")
            transcript = member.value();
        else if (key == "confidence")
            confidence = member.value();
        else if (key == "words")
            words = member.value();
    }
    if (transcript && transcript->isString())
        result.text = text(transcript->string()).trimmed();
    result.startMs = deepgramMilliseconds(numberOr(members.start));
    result.endMs = saturatingAdd(result.startMs, deepgramMilliseconds(numberOr(members.duration)));
    result.confidence = numberOr(confidence);
    result.speaker = DeepgramSpeakerLabel::dominantSpeakerOfWords(words);
    return result;
}

} // namespace

std::int64_t deepgramMilliseconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    if (!std::isfinite(ms))
        return ms < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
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
        std::optional<json::Node> speakerNode;
        std::optional<json::Node> startNode;
        std::optional<json::Node> endNode;
        json::MemberCursor member(word, tape);
        while (member.next()) {
            const std::string_view key = member.key();
            if (key == "speaker")
                speakerNode = member.value();
            else if (key == "start")
                startNode = member.value();
            else if (key == "end")
                endNode = member.value();
        }
        if (!speakerNode || !speakerNode->isNumber())
            continue;
        std::int64_t speaker = 0;
        if (speakerNode->isInt()) {
            speaker = speakerNode->int64();
        } else {
            const double value = speakerNode->number();
            if (value != std::floor(value) || value > 9e15)
                continue;
            speaker = static_cast<std::int64_t>(value);
        }
        if (speaker < 0)
            continue;
        const double start = numberOr(startNode);
        const double end = numberOr(endNode, start);
        double weight = std::max(end - start, 0.001);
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
    return QStringLiteral("speaker_") + QString::number(best.first);
}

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
    if (code == u"insufficient_quota" || code == u"billing_hard_limit_reached")
        return ProviderError::of(ProviderError::Kind::quotaExceeded);
    if (code == u"rate_limit_exceeded" || code == u"too_many_requests")
        return ProviderError::rateLimited();
    if (code == u"unsupported_model")
        return ProviderError::unsupportedModel(message.value_or(QString()));
    return ProviderError::transcriberInternal(message.value_or(code));
}

std::optional<DeepgramMessage> DeepgramMessage::parse(QByteArrayView utf8)
{
    try {
        const json::Document document(std::string_view(utf8.data(), std::size_t(utf8.size())));
        const json::Node& root = document.root();
        if (!root.isObject())
            return std::nullopt;
        std::optional<json::Node> typeNode;
        ResultMembers members;
        json::MemberCursor member(root);
        while (member.next()) {
            const std::string_view key = member.key();
            if (key == "type")
                typeNode = member.value();
            else if (key == "channel")
                members.channel = member.value();
            else if (key == "is_final")
                members.isFinal = member.value();
            else if (key == "from_finalize")
                members.fromFinalize = member.value();
            else if (key == "start")
                members.start = member.value();
            else if (key == "duration")
                members.duration = member.value();
        }
        if (!typeNode || !typeNode->isString())
            return std::nullopt;
        const std::string_view type = typeNode->string();
        DeepgramMessage message;
        if (type == "Results") {
            message.type = Type::results;
            message.result = readResult(members);
        } else if (type == "UtteranceEnd") {
            message.type = Type::utteranceEnd;
        } else if (type == "Metadata") {
            message.type = Type::metadata;
        } else if (type == "Error" || type == "error") {
            message.type = Type::error;
            message.errorText = readErrorText(root);
            message.providerError = deepgramProviderError(root);
        }
        return message;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace vell
