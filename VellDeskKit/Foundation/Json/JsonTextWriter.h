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

// The record codec (the one built from a field table), not a codec a record
// type has of its own.
template <class C, class V>
concept IsRecordCodec = HasJsonFields<V> && requires(const Node& node, Tape tape, V& record)
{
    C::decodeInDocumentOrder(node, tape, record);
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
    out += first ? '{' : ',';
    first = false;
    if (!appendString(out, field.key))
        throw TextUnwritable {};
    out += ':';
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
            if (!first)
                out += ',';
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
    } else if constexpr (IsRecordCodec<C, V>) {
        bool first = true;
        std::apply([&](const auto&... field) { (writeField(out, first, value, field), ...); }, V::jsonFields());
        out += first ? "{}" : "}";
    } else {
        out += dump(C::encode(value));
    }
}

} // namespace detail

} // namespace vell::json
