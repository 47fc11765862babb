#pragma once

// Field tables of wire records. A record declares its keys in one table:
//
//   struct Folder {
//       std::string id;
//       std::optional<std::string> name;
//       bool shared = false;
//       std::string token;
//       static auto jsonFields()
//       {
//           return std::tuple{
//               vell::json::required("id", &Folder::id),
//               vell::json::optional("name", &Folder::name),
//               vell::json::withDefault("shared", &Folder::shared),
//               vell::json::required("token", &Folder::token).secret(),
//           };
//       }
//   };
//
// required: an absent key or null fails; always written.
// optional: the member is std::optional<T>; absent or null give no value; an
//           absent value is left out when writing, never written as null.
// withDefault: absent or null keep the member's initial value; always written.
// .secret(): printed as "<redacted>" by debugString and test printers.
// .with<C>(): decode and encode this field with C (static decode(const Node&)
//           and encode(const T&), T being the member's type, or the type inside
//           the std::optional of an optional field).
//
// Decoding walks the object's members once, in document order (a repeated
// key: its last value counts), then decodes the fields in table order and
// stops at the first failure, reporting its path; keys the table does not
// name are ignored. A failing secret field never quotes its value. Encoding
// writes the keys in table order.

#include "Foundation/Json/JsonEnumStrings.h"
#include "Foundation/Json/JsonValueCodecs.h"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vell::json {

enum class FieldRule { required, optional, withDefault };

template <class Owner, class Member, FieldRule Rule, class FieldCodec> struct Field {
    std::string_view key;
    Member Owner::*member;
    bool isSecret = false;

    constexpr Field secret() const
    {
        Field copy = *this;
        copy.isSecret = true;
        return copy;
    }

    template <class CustomCodec> constexpr Field<Owner, Member, Rule, CustomCodec> with() const
    {
        return { key, member, isSecret };
    }
};

template <class Owner, class Member> constexpr auto required(std::string_view key, Member Owner::*member)
{
    return Field<Owner, Member, FieldRule::required, Codec<Member>> { key, member };
}

template <class Owner, class T> constexpr auto optional(std::string_view key, std::optional<T> Owner::*member)
{
    return Field<Owner, std::optional<T>, FieldRule::optional, Codec<T>> { key, member };
}

template <class Owner, class Member> constexpr auto withDefault(std::string_view key, Member Owner::*member)
{
    return Field<Owner, Member, FieldRule::withDefault, Codec<Member>> { key, member };
}

template <class T>
concept HasJsonFields = requires
{
    T::jsonFields();
};

namespace detail {

inline constexpr std::string_view kRedacted = "<redacted>";

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
void decodeField(const Node& object, Record& record, const Field<Owner, Member, Rule, FieldCodec>& field,
    const std::optional<Node>& value)
{
    if (!value || value->isNull()) {
        if constexpr (Rule == FieldRule::required)
            object.failMissingKey(field.key);
        return;
    }
    if (!field.isSecret) {
        record.*field.member = FieldCodec::decode(*value);
        return;
    }
    // A secret's failure names its path and what was wrong, never the value.
    const SecretScope secret;
    try {
        record.*field.member = FieldCodec::decode(*value);
    } catch (const DecodeError& error) {
        throw redactedCopy(error, *value);
    }
}

template <class Record, class Owner, class Member, FieldRule Rule, class FieldCodec>
void encodeField(
    nlohmann::ordered_json::object_t& object, const Record& record, const Field<Owner, Member, Rule, FieldCodec>& field)
{
    const auto& value = record.*field.member;
    const auto write = [&](const auto& present) {
        if (field.isSecret && isRedacting())
            object.emplace_back(std::string(field.key), std::string(kRedacted));
        else
            object.emplace_back(std::string(field.key), FieldCodec::encode(present));
    };
    if constexpr (Rule == FieldRule::optional) {
        if (value)
            write(*value);
    } else {
        write(value);
    }
}

} // namespace detail

template <class R> struct Codec<R, std::enable_if_t<HasJsonFields<R>>> {
    static R decode(const Node& node)
    {
        R record {};
        decodeInto(node, record);
        return record;
    }

    // Decodes into a record that holds its initial values (what lists of
    // records use, to build each element where it stays).
    static void decodeInto(const Node& node, R& record)
    {
        if (!node.isObject())
            node.failTypeMismatch("an object");
        detail::PathScope scope;
        const auto fields = R::jsonFields();
        constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
        std::array<std::optional<Node>, count> values;
        if constexpr (count > 0)
            node.findMembers(keyIndex(fields), values.data());
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            (detail::decodeField(node, record, std::get<I>(fields), values[I]), ...);
        }
        (std::make_index_sequence<count> {});
    }

    static nlohmann::ordered_json encode(const R& record)
    {
        auto out = nlohmann::ordered_json::object();
        auto& object = out.get_ref<nlohmann::ordered_json::object_t&>();
        std::apply([&](const auto&... field) { (detail::encodeField(object, record, field), ...); }, R::jsonFields());
        return out;
    }

private:
    template <class Fields> static const KeyIndex& keyIndex(const Fields& fields)
    {
        constexpr std::size_t count = std::tuple_size_v<Fields>;
        struct Keys {
            std::array<std::string_view, count> names;
            KeyIndex index;
            explicit Keys(const Fields& table)
                : names(std::apply(
                    [](const auto&... field) { return std::array<std::string_view, count> { field.key... }; }, table))
                , index(names.data(), count)
            {
            }
        };
        static const Keys keys(fields);
        return keys.index;
    }
};

} // namespace vell::json
