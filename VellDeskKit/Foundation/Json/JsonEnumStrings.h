#pragma once

#include "Foundation/Json/JsonValueCodecs.h"

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vell::json {

// The raw strings of an enumeration that travels as a JSON string:
//
//   template <> struct vell::json::EnumStrings<RecordingType> {
//       static constexpr std::string_view name = "RecordingType"; // optional
//       static constexpr std::array<std::pair<RecordingType, std::string_view>, 3> values{{
//           {RecordingType::meeting, "meeting"}, {RecordingType::note, "note"},
//           {RecordingType::reflection, "reflection"}}};
//   };
//
// Decoding matches the raw strings exactly (letter case included, no
// trimming, no fallback); any other string fails with
// "Unknown <name> value: '<text>'" ("Unknown value: '<text>'" without a name).
template <class E> struct EnumStrings {
};

template <class E>
concept HasEnumStrings = std::is_enum_v<E> && requires
{
    EnumStrings<E>::values;
};

// The case with this raw string into `out`; false, and `out` untouched, when
// no case has it. Each raw string's length is a constant: its bytes are
// compared as a block of that size, with no call, and only when the lengths
// agree.
template <HasEnumStrings E> bool enumFromString(std::string_view raw, E& out)
{
    constexpr auto& values = EnumStrings<E>::values;
    return [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        return ((raw.size() == values[I].second.size()
                    && __builtin_memcmp(raw.data(), values[I].second.data(), values[I].second.size()) == 0
                    && (out = values[I].first, true))
            || ...);
    }
    (std::make_index_sequence<values.size()> {});
}

// The case with this raw string, or no value.
template <HasEnumStrings E> constexpr std::optional<E> enumFromString(std::string_view raw)
{
    if (std::is_constant_evaluated()) {
        for (const auto& [value, text] : EnumStrings<E>::values) {
            if (text == raw)
                return value;
        }
        return std::nullopt;
    }
    E found {};
    if (enumFromString(raw, found))
        return found;
    return std::nullopt;
}

// The raw string of a case; no value for a value outside the table.
template <HasEnumStrings E> constexpr std::optional<std::string_view> enumRawString(E value)
{
    for (const auto& [candidate, text] : EnumStrings<E>::values) {
        if (candidate == value)
            return text;
    }
    return std::nullopt;
}

// The raw string of a case; empty for a value outside the table.
template <HasEnumStrings E> constexpr std::string_view enumToString(E value)
{
    return enumRawString(value).value_or(std::string_view());
}

template <class E> struct Codec<E, std::enable_if_t<HasEnumStrings<E>>> {
    static E decode(const Node& node)
    {
        const auto raw = node.string();
        if (const auto value = enumFromString<E>(raw))
            return *value;
        std::string reason = "Unknown ";
        if constexpr (requires { EnumStrings<E>::name; }) {
            reason += EnumStrings<E>::name;
            reason += ' ';
        }
        reason += "value: '";
        reason += detail::quotedValue(raw);
        reason += '\'';
        node.fail(std::move(reason));
    }

    // Defined in JsonCodecBodies.h.
    static nlohmann::ordered_json encode(E value);
};

} // namespace vell::json
