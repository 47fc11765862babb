#pragma once

#include "Foundation/Json/JsonCodec.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vell::fuzz {

// Decodes `text` as T; a refusal must come as a DecodeError with a message.
template <class T> std::optional<T> tryDecode(std::string_view text)
{
    try {
        return vell::json::decode<T>(text);
    } catch (const vell::json::DecodeError& error) {
        (void)error.message();
        return std::nullopt;
    }
}

// Encodes, decodes the result and encodes again; the two texts must agree.
// Returns the first text, or nothing when the value does not write (a date
// past year 9999, a number that overflowed to infinity).
template <class T> std::optional<std::string> checkRoundTrip(const T& value)
{
    std::string first;
    try {
        first = vell::json::encode(value);
    } catch (const vell::json::EncodeError&) {
        return std::nullopt;
    }
    if (vell::json::encode(vell::json::decode<T>(first)) != first)
        std::abort();
    (void)vell::json::debugString(value);
    return first;
}

} // namespace vell::fuzz
