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
//           return vell::json::FieldTable {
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
// Decoding walks the object's members once, in document order, decoding
// each field as its key comes; keys the table does not name are ignored, and
// records and lists of records inside are walked by the same pass. When that
// pass fails, meets a key twice or misses a required key anywhere, the
// outermost record is decoded again from its initial values in table order,
// which stops at the first failure in the table and reports its path (a
// repeated key: its last value counts), so the result never depends on the
// order of the keys. A failing secret field never quotes its value. Encoding
// writes the keys in table order.

#include "Foundation/Json/JsonEnumStrings.h"
#include "Foundation/Json/JsonValueCodecs.h"

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vell::json {

enum class FieldRule { required, optional, withDefault };

// A secret field is a type of its own, so that what only secrets need costs
// the other fields nothing.
template <class Owner, class Member, FieldRule Rule, class FieldCodec, bool Secret = false> struct Field {
    static constexpr FieldRule rule = Rule;
    static constexpr bool isSecret = Secret;

    std::string_view key;
    Member Owner::*member;

    constexpr Field<Owner, Member, Rule, FieldCodec, true> secret() const { return { key, member }; }

    template <class CustomCodec> constexpr Field<Owner, Member, Rule, CustomCodec, Secret> with() const
    {
        return { key, member };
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

// A record's field table: the fields in order, as std::tuple would hold them
// (a table may still be a std::tuple), at a fraction of what a std::tuple
// costs the compiler in every source that includes the record: one
// constructor and no constraints to weigh, where a tuple's deduction and
// construction try its dozens of constrained constructors per table.
namespace detail {
template <std::size_t I, class F> struct FieldSlot {
    F field;
};
template <class Indices, class... F> struct FieldSlots;
template <std::size_t... I, class... F> struct FieldSlots<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
    constexpr explicit FieldSlots(const F&... fields)
        : FieldSlot<I, F> { fields }...
    {
    }
};
template <std::size_t I, class F> constexpr const F& slotField(const FieldSlot<I, F>& slot)
{
    return slot.field;
}
} // namespace detail

template <class... F> struct FieldTable : detail::FieldSlots<std::index_sequence_for<F...>, F...> {
    constexpr FieldTable(const F&... fields)
        : detail::FieldSlots<std::index_sequence_for<F...>, F...>(fields...)
    {
    }
};
template <class... F> FieldTable(F...) -> FieldTable<F...>;

// The I-th field of a table.
template <std::size_t I, class... F> constexpr const auto& fieldAt(const FieldTable<F...>& table)
{
    return detail::slotField<I>(table);
}
template <std::size_t I, class... F> constexpr const auto& fieldAt(const std::tuple<F...>& table)
{
    return std::get<I>(table);
}

// fn(field...) over a table's fields, in order.
template <class Fn, class... F> constexpr decltype(auto) applyFields(Fn&& fn, const FieldTable<F...>& table)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto)
    {
        return fn(detail::slotField<I>(table)...);
    }
    (std::index_sequence_for<F...> {});
}
template <class Fn, class... F> constexpr decltype(auto) applyFields(Fn&& fn, const std::tuple<F...>& table)
{
    return std::apply(fn, table);
}

// The fields of one table, then those of the other (what records that share
// fields build their tables with).
template <class... A, class... B>
constexpr FieldTable<A..., B...> joinFields(const FieldTable<A...>& first, const FieldTable<B...>& second)
{
    return applyFields(
        [&](const A&... a) {
            return applyFields([&](const B&... b) { return FieldTable<A..., B...>(a..., b...); }, second);
        },
        first);
}

template <class T>
concept HasJsonFields = requires
{
    T::jsonFields();
};

// The record codec. Its bodies are in JsonCodecBodies.h (included by
// JsonCodec.h). A record header may declare
//   extern template struct vell::json::Codec<MyRecord>;
// with one `template struct vell::json::Codec<MyRecord>;` in the record's
// source, so that the codec is compiled once for the whole program.
template <class R> struct Codec<R, std::enable_if_t<HasJsonFields<R>>> {
    static R decode(const Node& node);

    // Decodes into a record that holds its initial values (what lists of
    // records use, to build each element where it stays).
    static void decodeInto(const Node& node, R& record);

    static nlohmann::ordered_json encode(const R& record);

    // Appends the record as compact JSON text (JsonTextWriter.h); throws
    // detail::TextUnwritable where the tree must write it instead. A member,
    // so that a record whose codec is compiled once writes its text there.
    static void writeText(std::string& out, const R& record);

    // The pass in document order alone, into a record that holds its initial
    // values, over an object of the tape: what the same pass of the record
    // holding this one (or a list of them) calls for it. False, or a throw,
    // when the pass in table order must decide (a key met twice, a required
    // key missing, a value its field refuses): the outermost record takes
    // that pass as a whole, with paths.
    static bool decodeInDocumentOrder(const Node& object, detail::Tape tape, R& record);

private:
    static void decodeInTableOrder(const Node& node, R& record);

    template <class Fields> static const KeyIndex& keyIndex()
    {
        constexpr std::size_t count = std::tuple_size_v<Fields>;
        struct Keys {
            std::array<std::string_view, count> names;
            KeyIndex index;
            explicit Keys(const Fields& table)
                : names(applyFields(
                    [](const auto&... field) { return std::array<std::string_view, count> { field.key... }; }, table))
                , index(names.data(), count)
            {
            }
        };
        static const Keys keys(R::jsonFields());
        return keys.index;
    }
};

} // namespace vell::json

namespace vell {

// GoogleTest's printer of records (defined in JsonCodec.h, which a test that
// prints records includes); declared here so that a test without it fails to
// link rather than printing bytes.
template <class T>
requires json::HasJsonFields<T>
void PrintTo(const T& value, std::ostream* out);

} // namespace vell

// A FieldTable's size and types, as a std::tuple's.
namespace std {
template <class... F> struct tuple_size<vell::json::FieldTable<F...>> : integral_constant<size_t, sizeof...(F)> {
};
template <size_t I, class... F> struct tuple_element<I, vell::json::FieldTable<F...>> {
    using type = remove_cvref_t<decltype(vell::json::fieldAt<I>(declval<const vell::json::FieldTable<F...>&>()))>;
};
} // namespace std
