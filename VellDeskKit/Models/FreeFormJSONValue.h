#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vell {

// How deeply arrays and objects may nest inside one free-form value ("[1]"
// nests one level). Deeper values fail to decode and to encode, so that no
// recursion over them can exhaust the stack.
inline constexpr std::size_t kMaxFreeFormNesting = 64;

// Storage, construction and equality shared by the two free-form JSON values
// (the general `JSONValue` and the assistant's `CompanionJSONValue`). They
// decode in different orders and fail differently, so each is its own type
// deriving from this template; neither converts into the other.
//
// Equality is by case and payload: `int` 1 differs from `double` 1.0, a NaN
// equals nothing, objects compare regardless of member order (a map), arrays
// position by position.
template <class Self> class FreeFormJSONValue {
public:
    using Object = std::map<std::string, Self>;
    using Array = std::vector<Self>;

    // The cases, with a C++ spelling where the wire name is a keyword.
    enum class Kind { string, int_, double_, bool_, array, object, null };

    // One alternative per case, in the order of Kind.
    using Storage = std::variant<std::string, std::int64_t, double, bool, Array, Object, std::nullptr_t>;

    FreeFormJSONValue() noexcept
        : m_storage(nullptr)
    {
    }

    // Built in place: a variant moved out of a temporary makes GCC 12 warn
    // about its destructor reading uninitialised members.
    static Self string(std::string text) { return emplaced<0>(std::move(text)); }
    static Self int_(std::int64_t value) { return Self(Storage(std::in_place_index<1>, value)); }
    static Self double_(double value) { return Self(Storage(std::in_place_index<2>, value)); }
    static Self bool_(bool value) { return Self(Storage(std::in_place_index<3>, value)); }
    static Self array(Array elements) { return emplaced<4>(std::move(elements)); }
    static Self object(Object members) { return emplaced<5>(std::move(members)); }
    static Self null() { return Self(); }

    Kind kind() const noexcept { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // The case and its payload, for taking a value apart with std::visit or
    // std::get_if.
    const Storage& storage() const noexcept { return m_storage; }

    friend bool operator==(const Self& lhs, const Self& rhs) { return lhs.storage() == rhs.storage(); }

    explicit FreeFormJSONValue(Storage storage)
        : m_storage(std::move(storage))
    {
    }

private:
    template <std::size_t Index, class Payload> static Self emplaced(Payload payload)
    {
        Self value;
        value.m_storage.template emplace<Index>(std::move(payload));
        return value;
    }

    Storage m_storage;
};

} // namespace vell
