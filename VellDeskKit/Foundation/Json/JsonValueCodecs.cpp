/*
 * Converts single values to JSON and back, and words the reasons when a value is refused. Decoding
 * reads through the Node's strict accessors, then applies the type's own parser or range check,
 * and a refusal goes to node.fail with the text cut or hidden by quotedValue. Two per-thread
 * depths steer this: redaction lets a non-finite double encode as text, and secrecy makes
 * quotedValue hide its argument. The scopes raise and lower those depths, so each scope must end
 * on the thread that began it.
 */
#include "Foundation/Json/JsonValueCodecs.h"

#include "Foundation/Json/JsonThreadState.h"
#include "Foundation/Json/ServerDate.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace vell::json {

namespace detail {

bool isRedacting()
{
    return ThreadState::current().redactionDepth > 0;
}

// A depth rather than a flag, so that the end of an inner scope leaves an outer one in force.
RedactionScope::RedactionScope()
{
    ++ThreadState::current().redactionDepth;
}

RedactionScope::~RedactionScope()
{
    --ThreadState::current().redactionDepth;
}

SecretScope::SecretScope()
{
    ++ThreadState::current().secretDepth;
}

SecretScope::~SecretScope()
{
    --ThreadState::current().secretDepth;
}

namespace {

// A failure reason quotes no more of a value than this many bytes: enough to
// recognise it, never a copy of a file-sized string.
constexpr std::size_t kMaxQuotedBytes = 64;

// The value's head as a reason quotes it, cut on a UTF-8 boundary.
std::string_view quotedHead(std::string_view text)
{
    if (text.size() <= kMaxQuotedBytes)
        return text;
    std::size_t end = kMaxQuotedBytes;
    // text[end] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. With a three-byte character at bytes 62 to 64, end steps from 64 back to 62.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string quotedValue(std::string_view text)
{
    if (ThreadState::current().secretDepth > 0)
        return "<redacted>";
    const std::string_view head = quotedHead(text);
    if (head.size() == text.size())
        return std::string(text);
    // The count is of the whole text: 100 ASCII bytes give the first 64, then "… (100 bytes)".
    return std::string(head) + "… (" + std::to_string(text.size()) + " bytes)";
}

DecodeError redactedCopy(const DecodeError& error, const Node& value)
{
    std::string reason = error.reason();
    if (value.isString()) {
        constexpr std::string_view kRedactedText = "<redacted>";
        // The whole value, then its head, which a reason quotes for a long one.
        const std::string_view whole = value.string();
        // The order matters: replacing the head first would break up a full quotation and leave
        // its tail readable.
        for (const std::string_view text : { whole, quotedHead(whole) }) {
            // Empty text matches everywhere and would loop without end, so it is skipped.
            // Searching resumes behind the inserted marker, which may itself contain the value, as
            // with "red".
            for (std::size_t at = text.empty() ? std::string::npos : reason.find(text); at != std::string::npos;
                 at = reason.find(text, at + kRedactedText.size()))
                reason.replace(at, text.size(), kRedactedText);
        }
    }
    return DecodeError(error.kind(), error.path(), std::move(reason));
}

} // namespace detail

nlohmann::ordered_json Codec<std::string>::encode(const std::string& value)
{
    return value;
}

nlohmann::ordered_json Codec<bool>::encode(bool value)
{
    return value;
}

nlohmann::ordered_json Codec<std::int64_t>::encode(std::int64_t value)
{
    return value;
}

nlohmann::ordered_json Codec<int>::encode(int value)
{
    return value;
}

nlohmann::ordered_json Codec<Uuid>::encode(const Uuid& value)
{
    return value.toString();
}

nlohmann::ordered_json Codec<Url>::encode(const Url& value)
{
    return value.toString();
}

int Codec<int>::decode(const Node& node)
{
    // Compared as 64 bits before narrowing, so 2147483648 fails instead of wrapping.
    const auto value = node.int64();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        node.fail("integer out of the 32-bit signed range: " + detail::quotedValue(std::to_string(value)));
    return static_cast<int>(value);
}

nlohmann::ordered_json Codec<double>::encode(double value)
{
    if (!std::isfinite(value)) {
        if (detail::isRedacting())
            return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        throw EncodeError("cannot encode a non-finite number");
    }
    return value;
}

Timestamp Codec<Timestamp>::decode(const Node& node)
{
    const auto text = node.string();
    if (const auto time = parseServerDate(text))
        return *time;
    node.fail("Cannot decode date: " + detail::quotedValue(text));
}

nlohmann::ordered_json Codec<Timestamp>::encode(const Timestamp& value)
{
    if (auto text = formatServerDate(value))
        return std::move(*text);
    throw EncodeError("cannot encode a date outside the years 0000 to 9999");
}

Uuid Codec<Uuid>::decode(const Node& node)
{
    const auto text = node.string();
    if (const auto id = Uuid::parse(text))
        return *id;
    node.fail("Cannot decode UUID: " + detail::quotedValue(text));
}

Url Codec<Url>::decode(const Node& node)
{
    const auto text = node.string();
    // Not const, so that the parsed URL can be moved out.
    if (auto url = Url::parse(text))
        return std::move(*url);
    node.fail("Cannot decode URL: " + detail::quotedValue(text));
}

} // namespace vell::json
