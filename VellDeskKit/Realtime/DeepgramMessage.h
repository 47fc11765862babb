#pragma once

#include "Realtime/ProviderError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace vell {

namespace json {
class Node;
}

// One message from the provider, read once for both of its clients.
struct DeepgramMessage {
    enum class Type { results, utteranceEnd, metadata, error, other };

    // The transcript values of a "Results" message with a first alternative.
    struct Result {
        bool isFinal = false;
        bool fromFinalize = false;
        QString text; // trimmed; may be empty
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
        double confidence = 0;
        std::optional<QString> speaker; // the dominant speaker's label (see Speakers)
    };

    Type type = Type::other;
    // results: absent when the message has no usable alternative (ignore it whole).
    std::optional<Result> result;
    // error: the text the recording socket reports, and the classification
    // the dictation session reports.
    QString errorText;
    std::optional<ProviderError> providerError;

    // Which results the dominant speaker is found for (a reader that shows
    // interim results without a speaker need not count their words).
    enum class Speakers { allResults, finalResultsOnly };

    // None for a frame that is not valid UTF-8, not JSON, not an object, or
    // has no string "type": such frames are dropped without a report.
    static std::optional<DeepgramMessage> parse(QByteArrayView utf8, Speakers speakers = Speakers::allResults);
    // The same; a frame with room past its end (as the socket delivers text)
    // is read where it lies, without a copy.
    static std::optional<DeepgramMessage> parse(const QByteArray& utf8, Speakers speakers = Speakers::allResults);

private:
    static std::optional<DeepgramMessage> read(const json::Node& root, Speakers speakers);
};

// The control frames, compact JSON.
namespace deepgram {
inline constexpr const char* kKeepAlive = R"({"type":"KeepAlive"})";
inline constexpr const char* kFinalize = R"({"type":"Finalize"})";
inline constexpr const char* kCloseStream = R"({"type":"CloseStream"})";
} // namespace deepgram

// Seconds as whole milliseconds, halves away from zero; saturates at the
// signed 64-bit range.
std::int64_t deepgramMilliseconds(double seconds);

// The label of the speaker who talks longest in an alternative's "words":
// "speaker_" and the number; none without countable words.
namespace DeepgramSpeakerLabel {
std::optional<QString> dominantSpeaker(const json::Node& alternative);
// The same from the alternative's "words" member, when it has one.
std::optional<QString> dominantSpeakerOfWords(const std::optional<json::Node>& words);
} // namespace DeepgramSpeakerLabel

// Classifies a provider error object.
ProviderError deepgramProviderError(const json::Node& object);

} // namespace vell
