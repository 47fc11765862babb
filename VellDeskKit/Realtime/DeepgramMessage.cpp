#include "Realtime/DeepgramMessage.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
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

bool boolMember(const json::Node& object, std::string_view key)
{
    const auto member = object.member(key);
    return member && member->isBool() && member->boolean();
}

double numberMember(const json::Node& object, std::string_view key, double fallback = 0)
{
    const auto member = object.member(key);
    if (member && member->isNumber())
        return member->number();
    return fallback;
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

std::optional<DeepgramMessage::Result> readResult(const json::Node& object)
{
    const auto channel = object.member("channel");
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
    result.isFinal = boolMember(object, "is_final");
    result.fromFinalize = boolMember(object, "from_finalize");
    result.text = text(stringMember(first, "transcript").value_or(std::string_view {})).trimmed();
    result.startMs = deepgramMilliseconds(numberMember(object, "start"));
    result.endMs = saturatingAdd(result.startMs, deepgramMilliseconds(numberMember(object, "duration")));
    result.confidence = numberMember(first, "confidence");
    result.speaker = DeepgramSpeakerLabel::dominantSpeaker(first);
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
    const auto words = alternative.member("words");
    if (!words || !words->isArray())
        return std::nullopt;
    std::map<std::int64_t, double> totals;
    words->forEachElement([&](const json::Node& word) {
        if (!word.isObject())
            return;
        const auto speakerNode = word.member("speaker");
        if (!speakerNode || !speakerNode->isNumber())
            return;
        std::int64_t speaker = 0;
        if (speakerNode->isInt()) {
            speaker = speakerNode->int64();
        } else {
            const double value = speakerNode->number();
            if (value != std::floor(value) || value > 9e15)
                return;
            speaker = static_cast<std::int64_t>(value);
        }
        if (speaker < 0)
            return;
        const double start = numberMember(word, "start");
        const double end = numberMember(word, "end", start);
        double weight = std::max(end - start, 0.001);
        if (!std::isfinite(weight))
            weight = 0.001;
        totals[speaker] += weight;
    });
    if (totals.empty())
        return std::nullopt;
    // Equal totals: the lowest speaker number wins.
    const auto best = std::max_element(
        totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return QStringLiteral("speaker_%1").arg(best->first);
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
        const auto type = stringMember(root, "type");
        if (!type)
            return std::nullopt;
        DeepgramMessage message;
        if (*type == "Results") {
            message.type = Type::results;
            message.result = readResult(root);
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
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace vell
