#pragma once

// Compact JSON text written straight from values and records, without a
// JSON tree in between: what json::encode uses. Its output is byte for byte
// what dump() makes of the value's tree (keys in table order, absent
// optionals left out, text escaped the same way, numbers in the same form).
// Whatever it cannot write alike (text that is not UTF-8, a non-finite
// number, a value without a raw string, a date out of range) stops it, and
// the caller then takes the tree, which reports the failure as it always has.
//
// A codec of its own (a `.with<C>()` field's, or a specialisation) may offer
//   static void writeText(std::string& out, const T& value);
// to be written here directly; one without it is written through its tree.

#include "Foundation/Json/JsonEnumStrings.h"
#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/JsonValueCodecs.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vell::json {

std::string dump(const nlohmann::ordered_json& value);

// Appends the text as a JSON string, quotes included, escaped as dump()
// escapes it; false (and `out` as it was) when it is not valid UTF-8.
bool appendString(std::string& out, std::string_view text);
// Appends a finite number as dump() writes it; false for a non-finite one.
bool appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);

namespace detail {

// Thrown inside the writer when a value must go through the tree instead.
struct TextUnwritable { };

// Appends `opening`, the key as a JSON string and ':' (one member's start);
// false when the key is not valid UTF-8.
bool appendKeyEscaped(std::string& out, char opening, std::string_view key);

// The same, in line: the keys of field tables are short plain ASCII, known
// where the table is, so that their check and copy come to a few moves and
// one append.
inline bool appendKey(std::string& out, char opening, std::string_view key)
{
    char text[64];
    if (key.size() > sizeof text - 4)
        return appendKeyEscaped(out, opening, key);
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\')
            return appendKeyEscaped(out, opening, key);
    }
    text[0] = opening;
    text[1] = '"';
    __builtin_memcpy(text + 2, key.data(), key.size());
    text[key.size() + 2] = '"';
    text[key.size() + 3] = ':';
    out.append(text, key.size() + 4);
    return true;
}
void appendUuid(std::string& out, const Uuid& id);
// False for a date dump() cannot write either.
bool appendServerDate(std::string& out, const Timestamp& time);

template <class C> struct IsListCodec : std::false_type {
};
template <class T> struct IsListCodec<Codec<std::vector<T>>> : std::true_type {
    using Element = T;
};
template <class C> struct IsMapCodec : std::false_type {
};
template <class T> struct IsMapCodec<Codec<std::map<std::string, T>>> : std::true_type {
    using Mapped = T;
};
template <class C> struct IsOptionalCodec : std::false_type {
};
template <class T> struct IsOptionalCodec<Codec<std::optional<T>>> : std::true_type {
    using Inner = T;
};

template <class C, class V> void writeText(std::string& out, const V& value);

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret>
void writeField(
    std::string& out, bool& first, const Record& record, const Field<Owner, Member, Rule, FieldCodec, Secret>& field)
{
    const auto& value = record.*field.member;
    if constexpr (Rule == FieldRule::optional) {
        if (!value)
            return;
    }
    if (!appendKey(out, first ? '{' : ',', field.key))
        throw TextUnwritable {};
    first = false;
    if constexpr (Rule == FieldRule::optional)
        writeText<FieldCodec>(out, *value);
    else
        writeText<FieldCodec>(out, value);
}

template <class C, class V> void writeText(std::string& out, const V& value)
{
    if constexpr (requires { C::writeText(out, value); }) {
        C::writeText(out, value);
    } else if constexpr (std::is_same_v<C, Codec<std::string>>) {
        if (!appendString(out, value))
            throw TextUnwritable {};
    } else if constexpr (std::is_same_v<C, Codec<bool>>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<C, Codec<std::int64_t>> || std::is_same_v<C, Codec<int>>) {
        appendInteger(out, value);
    } else if constexpr (std::is_same_v<C, Codec<double>>) {
        if (!appendNumber(out, value))
            throw TextUnwritable {};
    } else if constexpr (std::is_same_v<C, Codec<Uuid>>) {
        appendUuid(out, value);
    } else if constexpr (std::is_same_v<C, Codec<Url>>) {
        if (!appendString(out, value.toString()))
            throw TextUnwritable {};
    } else if constexpr (std::is_same_v<C, Codec<Timestamp>>) {
        if (!appendServerDate(out, value))
            throw TextUnwritable {};
    } else if constexpr (std::is_same_v<C, Codec<V>> && HasEnumStrings<V>) {
        const auto raw = enumRawString(value);
        if (!raw || !appendString(out, *raw))
            throw TextUnwritable {};
    } else if constexpr (IsOptionalCodec<C>::value) {
        if (!value)
            out += "null";
        else
            writeText<Codec<typename IsOptionalCodec<C>::Inner>>(out, *value);
    } else if constexpr (IsListCodec<C>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ',';
            } else if (value.size() > 1) {
                // Room for the rest as long as the first, and a quarter more
                // (up to a few megabytes: past them the text grows as it
                // would), so that a long list is written without the text
                // growing step by step, each step a copy of all before it.
                const std::size_t before = out.size();
                writeText<Codec<typename IsListCodec<C>::Element>>(out, element);
                const std::size_t each = out.size() - before + 1;
                constexpr std::size_t kMostReserved = std::size_t(4) << 20;
                if (each <= kMostReserved / value.size())
                    out.reserve(out.size() + each * (value.size() - 1) / 4 * 5);
                first = false;
                continue;
            }
            first = false;
            writeText<Codec<typename IsListCodec<C>::Element>>(out, element);
        }
        out += ']';
    } else if constexpr (IsMapCodec<C>::value) {
        out += '{';
        bool first = true;
        for (const auto& [key, mapped] : value) {
            if (!first)
                out += ',';
            first = false;
            if (!appendString(out, key))
                throw TextUnwritable {};
            out += ':';
            writeText<Codec<typename IsMapCodec<C>::Mapped>>(out, mapped);
        }
        out += '}';
    } else {
        out += dump(C::encode(value));
    }
}

} // namespace detail

template <class R> void Codec<R, std::enable_if_t<HasJsonFields<R>>>::writeText(std::string& out, const R& record)
{
    bool first = true;
    applyFields([&](const auto&... field) { (detail::writeField(out, first, record, field), ...); }, R::jsonFields());
    out += first ? "{}" : "}";
}

} // namespace vell::json
