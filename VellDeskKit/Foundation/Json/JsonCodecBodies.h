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
#include "Foundation/Json/ServerDate.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// The type a member holds: T of std::optional<T>, else the member's own.
template <class T> struct OptionalValue {
    using type = T;
};
template <class T> struct OptionalValue<std::optional<T>> {
    using type = T;
};

// A record whose fields the record codec decodes from its table (not a type
// with a codec of its own).
template <class T>
concept DecodesInDocumentOrder = requires(const Node& node, Tape tape, T& record)
{
    {
        Codec<T>::decodeInDocumentOrder(node, tape, record)
        } -> std::same_as<bool>;
};

// Whether a field's codec is the list codec of records that decode in
// document order, Value being what the field holds.
template <class FieldCodec, class Value> struct IsRecordList : std::false_type {
};
template <class T>
struct IsRecordList<Codec<std::vector<T>>, std::vector<T>> : std::bool_constant<DecodesInDocumentOrder<T>> {
};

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
template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret>
void decodePresentField(
    const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec, Secret>& field, const Node& value)
{
    if (value.isNull()) {
        if constexpr (Rule == FieldRule::required)
            object.failMissingKey(field.key);
        return;
    }
    if constexpr (!Secret) {
        assignDecoded<FieldCodec>(value, record.*field.member);
    } else {
        // A secret's failure names its path and what was wrong, never the
        // value.
        const SecretScope secret;
        try {
            assignDecoded<FieldCodec>(value, record.*field.member);
        } catch (const DecodeError& error) {
            throw redactedCopy(error, value);
        }
    }
}

// A list of such records, each element built where it stays, decoded by the
// pass of the record that holds the list.
template <class T> bool decodeRecordsInDocumentOrder(const Node& array, Tape tape, std::vector<T>& out)
{
    ElementCursor element(array, tape);
    out.clear();
    out.reserve(element.sizeHint());
    while (element.next()) {
        if (!element.isObject())
            return false;
        const Node object = element.value();
        if (!Codec<T>::decodeInDocumentOrder(object, tape, out.emplace_back()))
            return false;
    }
    return true;
}

// The pass in document order: a field whose key came, read off the cursor.
// Text, booleans and numbers are read straight from the parser's tape, and
// records and lists of records inside by their own pass over the same tape;
// a secret goes the way of the pass in table order, which redacts. False
// when the pass in table order must decide.
template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret>
[[gnu::always_inline]] inline bool decodeMember(const Node& object, Record& record,
    const Field<Owner, Member, Rule, FieldCodec, Secret>& field, const MemberCursor& member)
{
    if (member.isNull())
        return Rule != FieldRule::required;
    auto& target = record.*field.member;
    using Target = std::remove_reference_t<decltype(target)>;
    using Value = typename OptionalValue<Target>::type;
    if constexpr (Secret) {
        // Text that is text cannot fail, so there is nothing to redact.
        if constexpr (std::is_same_v<FieldCodec, Codec<std::string>>) {
            if (member.isString()) {
                if constexpr (std::is_same_v<Target, std::string>)
                    target.assign(member.string());
                else
                    target.emplace(member.string());
                return true;
            }
        }
        decodePresentField(object, record, field, member.value());
        return true;
    } else if constexpr (std::is_same_v<FieldCodec, Codec<std::string>> && std::is_same_v<Target, std::string>) {
        target.assign(member.string());
    } else if constexpr (std::is_same_v<FieldCodec,
                             Codec<std::string>> && std::is_same_v<Target, std::optional<std::string>>) {
        target.emplace(member.string());
    } else if constexpr (std::is_same_v<FieldCodec, Codec<std::int64_t>>) {
        target = member.int64();
    } else if constexpr (std::is_same_v<FieldCodec, Codec<double>>) {
        target = member.number();
    } else if constexpr (std::is_same_v<FieldCodec, Codec<bool>>) {
        target = member.boolean();
    } else if constexpr (
        std::is_same_v<FieldCodec,
            Codec<
                Value>> && (HasEnumStrings<Value> || std::is_same_v<Value, Timestamp> || std::is_same_v<Value, Uuid>)) {
        // Read off the tape; what does not read goes to the codec, which
        // fails as it always does. The value goes straight to the member: a
        // std::optional in between is written a part at a time and read back
        // whole, which the processor cannot forward from its store buffer.
        if (member.isString()) [[likely]] {
            if constexpr (HasEnumStrings<Value>) {
                Value read {};
                if (enumFromString(member.string(), read)) {
                    target = read;
                    return true;
                }
            } else if constexpr (std::is_same_v<Value, Timestamp>) {
                if (const auto read = parseServerDate(member.string())) {
                    target = *read;
                    return true;
                }
            } else {
                if (const auto read = Uuid::parse(member.string())) {
                    target = *read;
                    return true;
                }
            }
        }
        target = FieldCodec::decode(member.value());
    } else if constexpr (std::is_same_v<FieldCodec, Codec<Value>> && DecodesInDocumentOrder<Value>) {
        if (!member.isObject())
            return false;
        const Node value = member.value();
        if constexpr (std::is_same_v<Target, Value>) {
            // From the record's initial values, as a record decoded alone.
            Value decoded {};
            if (!Codec<Value>::decodeInDocumentOrder(value, member.tape(), decoded))
                return false;
            target = std::move(decoded);
        } else {
            return Codec<Value>::decodeInDocumentOrder(value, member.tape(), target.emplace());
        }
    } else if constexpr (IsRecordList<FieldCodec, Value>::value) {
        if (!member.isArray())
            return false;
        const Node value = member.value();
        if constexpr (std::is_same_v<Target, Value>)
            return decodeRecordsInDocumentOrder(value, member.tape(), target);
        else
            return decodeRecordsInDocumentOrder(value, member.tape(), target.emplace());
    } else {
        target = FieldCodec::decode(member.value());
    }
    return true;
}

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret>
void decodeField(const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec, Secret>& field,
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

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret>
void encodeField(nlohmann::ordered_json::object_t& object, const Record& record,
    const Field<Owner, Member, Rule, FieldCodec, Secret>& field)
{
    const auto& value = record.*field.member;
    const auto write = [&](const auto& present) {
        if (Secret && isRedacting())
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
    constexpr std::size_t count = std::tuple_size_v<decltype(R::jsonFields())>;
    if constexpr (count > 0 && count <= 64) {
        if (!scope.inTableOrder()) {
            try {
                if (decodeInDocumentOrder(node, detail::tapeOf(node), record))
                    return;
            } catch (...) {
            }
            // Decoded again, in table order, from the initial values: the
            // first failure of the table is the one reported, and the last
            // of repeated keys counts. Records inside take that order at once.
            record = R {};
            scope.rewind();
            const detail::TableOrderScope tableOrder;
            decodeInTableOrder(node, record);
            return;
        }
    }
    decodeInTableOrder(node, record);
}

#ifndef VELLDESK_DECODE_FLATTEN // empty in the instrumented builds (cmake/VellDeskTargets.cmake)
#define VELLDESK_DECODE_FLATTEN [[gnu::flatten]] // else the table, cursor and key lookup stay calls per member
#endif
template <class R>
VELLDESK_DECODE_FLATTEN bool Codec<R, std::enable_if_t<HasJsonFields<R>>>::decodeInDocumentOrder(
    const Node& object, detail::Tape tape, R& record)
{
    // The table made once. Made here for each object, its keys and members
    // were stored to the stack again for every record of a list; each
    // field's rule and codec are constants of its type either way.
    static const auto fields = R::jsonFields();
    using Fields = std::remove_const_t<decltype(fields)>;
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    if constexpr (count == 0) {
        return true;
    } else if constexpr (count > 64) {
        return false;
    } else {
        const KeyIndex& keys = keyIndex<Fields>();
        MemberCursor member(object, tape);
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
            bool decoded = true;
            [&]<std::size_t... I>(std::index_sequence<I...>)
            {
                (void)((i == I && (decoded = detail::decodeMember(object, record, fieldAt<I>(fields), member), true))
                    || ...);
            }
            (std::make_index_sequence<count> {});
            if (!decoded)
                return false;
        }
        constexpr std::uint64_t required = detail::requiredFieldBits<Fields>();
        return (seen & required) == required;
    }
}

template <class R> void Codec<R, std::enable_if_t<HasJsonFields<R>>>::decodeInTableOrder(const Node& node, R& record)
{
    const auto fields = R::jsonFields();
    using Fields = std::remove_const_t<decltype(fields)>;
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    std::array<std::optional<Node>, count> values;
    if constexpr (count > 0)
        node.findMembers(keyIndex<Fields>(), values.data());
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (detail::decodeField(node, record, fieldAt<I>(fields), values[I]), ...);
    }
    (std::make_index_sequence<count> {});
}

template <class R> nlohmann::ordered_json Codec<R, std::enable_if_t<HasJsonFields<R>>>::encode(const R& record)
{
    auto out = nlohmann::ordered_json::object();
    auto& object = out.get_ref<nlohmann::ordered_json::object_t&>();
    applyFields([&](const auto&... field) { (detail::encodeField(object, record, field), ...); }, R::jsonFields());
    return out;
}

} // namespace vell::json
