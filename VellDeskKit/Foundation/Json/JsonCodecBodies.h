#pragma once

// The bodies of the codec's templates that write JSON (and of the record
// codec as a whole), apart from their declarations so that record headers need
// only nlohmann's forward declarations. JsonCodec.h includes this; a record
// whose header declares its codec `extern template` is compiled here once,
// in the record's own source.

#include "Foundation/Json/JsonEncodeError.h"
#include "Foundation/Json/JsonEnumStrings.h"
#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/JsonValueCodecs.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vell::json {

template <class T> nlohmann::ordered_json Codec<std::optional<T>>::encode(const std::optional<T>& value)
{
    if (!value)
        return nullptr;
    return Codec<T>::encode(*value);
}

template <class T> nlohmann::ordered_json Codec<std::vector<T>>::encode(const std::vector<T>& values)
{
    auto out = nlohmann::ordered_json::array();
    auto& array = out.get_ref<nlohmann::ordered_json::array_t&>();
    array.reserve(values.size());
    for (const auto& value : values)
        array.push_back(Codec<T>::encode(value));
    return out;
}

template <class T>
nlohmann::ordered_json Codec<std::map<std::string, T>>::encode(const std::map<std::string, T>& values)
{
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values)
        out.emplace(key, Codec<T>::encode(value));
    return out;
}

template <class E> nlohmann::ordered_json Codec<E, std::enable_if_t<HasEnumStrings<E>>>::encode(E value)
{
    const auto raw = enumRawString(value);
    if (!raw)
        throw EncodeError("enumeration value " + std::to_string(static_cast<long long>(value)) + " has no raw string");
    return std::string(*raw);
}

namespace detail {

inline constexpr std::string_view kRedacted = "<redacted>";

// The member set to the value's decoding; text is copied straight out of the
// document into the member.
template <class FieldCodec, class Member> void assignDecoded(const Node& value, Member& member)
{
    constexpr bool text = std::is_same_v<FieldCodec, Codec<std::string>>;
    if constexpr (text && std::is_same_v<Member, std::string>)
        member.assign(value.string());
    else if constexpr (text && std::is_same_v<Member, std::optional<std::string>>)
        member.emplace(value.string());
    else
        member = FieldCodec::decode(value);
}

// A field whose key is in the object.
template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
void decodePresentField(
    const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec>& field, const Node& value)
{
    if (value.isNull()) {
        if constexpr (Rule == FieldRule::required)
            object.failMissingKey(field.key);
        return;
    }
    if (!field.isSecret) {
        assignDecoded<FieldCodec>(value, record.*field.member);
        return;
    }
    // A secret's failure names its path and what was wrong, never the value.
    const SecretScope secret;
    try {
        assignDecoded<FieldCodec>(value, record.*field.member);
    } catch (const DecodeError& error) {
        throw redactedCopy(error, value);
    }
}

// The pass in document order: a field whose key came, read off the cursor.
// Text, booleans and numbers are read straight from the parser's tape; a
// secret goes the way of the pass in table order, which redacts.
template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
[[gnu::always_inline]] inline void decodeMember(
    const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec>& field, const MemberCursor& member)
{
    if (member.isNull()) {
        if constexpr (Rule == FieldRule::required)
            object.failMissingKey(field.key);
        return;
    }
    if (field.isSecret) [[unlikely]] {
        decodePresentField(object, record, field, member.value());
        return;
    }
    auto& target = record.*field.member;
    using Target = std::remove_reference_t<decltype(target)>;
    if constexpr (std::is_same_v<FieldCodec, Codec<std::string>> && std::is_same_v<Target, std::string>)
        target.assign(member.string());
    else if constexpr (std::is_same_v<FieldCodec,
                           Codec<std::string>> && std::is_same_v<Target, std::optional<std::string>>)
        target.emplace(member.string());
    else if constexpr (std::is_same_v<FieldCodec, Codec<std::int64_t>>)
        target = member.int64();
    else if constexpr (std::is_same_v<FieldCodec, Codec<double>>)
        target = member.number();
    else if constexpr (std::is_same_v<FieldCodec, Codec<bool>>)
        target = member.boolean();
    else
        target = FieldCodec::decode(member.value());
}

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
void decodeField(const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec>& field,
    const std::optional<Node>& value)
{
    if (value) {
        decodePresentField(object, record, field, *value);
        return;
    }
    if constexpr (Rule == FieldRule::required)
        object.failMissingKey(field.key);
}

// The bits of a table's required fields.
template <class Fields> constexpr std::uint64_t requiredFieldBits()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        return ((std::tuple_element_t<I, Fields>::rule == FieldRule::required ? std::uint64_t(1) << I : 0) | ...
            | std::uint64_t(0));
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>> {});
}

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
void encodeField(
    nlohmann::ordered_json::object_t& object, const Record& record, const Field<Owner, Member, Rule, FieldCodec>& field)
{
    const auto& value = record.*field.member;
    const auto write = [&](const auto& present) {
        if (field.isSecret && isRedacting())
            object.emplace_back(field.key, std::string(kRedacted));
        else
            object.emplace_back(field.key, FieldCodec::encode(present));
    };
    if constexpr (Rule == FieldRule::optional) {
        if (value)
            write(*value);
    } else {
        write(value);
    }
}

} // namespace detail

template <class R> R Codec<R, std::enable_if_t<HasJsonFields<R>>>::decode(const Node& node)
{
    R record {};
    decodeInto(node, record);
    return record;
}

template <class R> void Codec<R, std::enable_if_t<HasJsonFields<R>>>::decodeInto(const Node& node, R& record)
{
    if (!node.isObject())
        node.failTypeMismatch("an object");
    detail::PathScope scope;
    const auto fields = R::jsonFields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    if constexpr (count > 0 && count <= 64) {
        if (!scope.inTableOrder()) {
            try {
                if (decodeInDocumentOrder(node, record, fields))
                    return;
            } catch (...) {
            }
            // Decoded again, in table order, from the initial values: the
            // first failure of the table is the one reported, and the last
            // of repeated keys counts. Records inside take that order at once.
            record = R {};
            scope.rewind();
            const detail::TableOrderScope tableOrder;
            decodeInTableOrder(node, record, fields);
            return;
        }
    }
    decodeInTableOrder(node, record, fields);
}

template <class R>
template <class Fields>
bool Codec<R, std::enable_if_t<HasJsonFields<R>>>::decodeInDocumentOrder(
    const Node& node, R& record, const Fields& fields)
{
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    const KeyIndex& keys = keyIndex(fields);
    MemberCursor member(node);
    std::uint64_t seen = 0;
    // Each key is tried first against the one that followed the last match
    // the last time; a record's keys usually come in one order.
    std::size_t previous = KeyIndex::kStart;
    std::size_t hint = keys.expectedAfter(previous);
    while (member.next()) {
        const std::size_t i = keys.findPadded(member.key(), hint);
        if (i == count)
            continue;
        const std::uint64_t bit = std::uint64_t(1) << i;
        // A key met twice: the pass in table order takes the last one.
        if (seen & bit)
            return false;
        seen |= bit;
        if (i != hint) [[unlikely]]
            keys.cameAfter(previous, i);
        previous = i;
        hint = keys.expectedAfter(i);
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            (void)((i == I && (detail::decodeMember(node, record, std::get<I>(fields), member), true)) || ...);
        }
        (std::make_index_sequence<count> {});
    }
    constexpr std::uint64_t required = detail::requiredFieldBits<Fields>();
    return (seen & required) == required;
}

template <class R>
template <class Fields>
void Codec<R, std::enable_if_t<HasJsonFields<R>>>::decodeInTableOrder(const Node& node, R& record, const Fields& fields)
{
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    std::array<std::optional<Node>, count> values;
    if constexpr (count > 0)
        node.findMembers(keyIndex(fields), values.data());
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (detail::decodeField(node, record, std::get<I>(fields), values[I]), ...);
    }
    (std::make_index_sequence<count> {});
}

template <class R> nlohmann::ordered_json Codec<R, std::enable_if_t<HasJsonFields<R>>>::encode(const R& record)
{
    auto out = nlohmann::ordered_json::object();
    auto& object = out.get_ref<nlohmann::ordered_json::object_t&>();
    std::apply([&](const auto&... field) { (detail::encodeField(object, record, field), ...); }, R::jsonFields());
    return out;
}

} // namespace vell::json
