#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vell::json {

// The deepest nesting of arrays and objects a document may have; deeper
// documents fail to decode as a whole, so free-form values are bounded too.
inline constexpr std::size_t kMaxDepth = 128;

class Document;
struct NodeAccess;

// A read-only view of one decoded JSON value together with its coding path.
// A Node is valid only while the Document it came from is alive, which in
// practice means inside Codec<T>::decode: never keep one beyond that.
//
// The accessors are strict: string() takes a JSON string only, boolean() a
// JSON true or false only, int64() an integer literal within the signed
// 64-bit range only (a fraction, 1.0 included, and anything out of range
// fail), number() any JSON number. Each failure throws DecodeError at this
// node's path.
class Node final {
public:
    enum class Type { null, boolean, integer, number, string, object, array };

    Type type() const { return static_cast<Type>(m_type); }
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    // An integer literal within the signed 64-bit range.
    bool isInt() const { return type() == Type::integer; }
    // Any other number: a fraction, an exponent, or an integer outside the
    // signed 64-bit range.
    bool isDouble() const { return type() == Type::number; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::string; }
    bool isObject() const { return type() == Type::object; }
    bool isArray() const { return type() == Type::array; }

    // The text, pointing into the document (copy it to keep it).
    std::string_view string() const;
    bool boolean() const;
    std::int64_t int64() const;
    double number() const;

    // The member under key, null members included; no value when the key is
    // absent. Fails unless this is an object.
    std::optional<Node> member(std::string_view key) const;

    // Looks up several keys in one pass over the object: out[i] receives the
    // member under keys[i] (the first one when a key repeats) or stays empty.
    // Fails unless this is an object.
    void findMembers(const std::string_view* keys, std::size_t count, std::optional<Node>* out) const;

    // Elements of an array or members of an object; fails for anything else.
    std::size_t size() const;

    // The element at index (linear in index; prefer forEachElement). Fails
    // unless this is an array holding that many elements.
    Node operator[](std::size_t index) const;

    // fn(std::string_view key, const Node& value) for every member, in
    // document order. Fails unless this is an object.
    template <class F> void forEachMember(F&& fn) const
    {
        forEachMemberImpl([](void* context, std::string_view key,
                              const Node& value) { (*static_cast<std::remove_reference_t<F>*>(context))(key, value); },
            &fn);
    }

    // fn(const Node& element) for every element, in order. Fails unless this
    // is an array.
    template <class F> void forEachElement(F&& fn) const
    {
        forEachElementImpl(
            [](void* context, const Node& element) { (*static_cast<std::remove_reference_t<F>*>(context))(element); },
            &fn);
    }

    // Throws DecodeError (invalid value) at this node's path.
    [[noreturn]] void fail(std::string reason) const;
    // Throws DecodeError (type mismatch): "expected <expected>, found <what this is>".
    [[noreturn]] void failTypeMismatch(std::string_view expected) const;
    // Throws DecodeError (missing key) at the path of key inside this object.
    [[noreturn]] void failMissingKey(std::string_view key) const;

    // "segments[3].start_ms"; empty for the document's root. Built on demand.
    std::string path() const;
    // 0 for the document's root, 1 for its members or elements, and so on.
    std::size_t depth() const { return m_depth; }
    // "a string", "an object", "null" and so on, for messages.
    std::string_view describeType() const;

private:
    friend class Document;
    friend struct NodeAccess;
    Node() = default;

    void forEachMemberImpl(void (*fn)(void*, std::string_view, const Node&), void* context) const;
    void forEachElementImpl(void (*fn)(void*, const Node&), void* context) const;

    // The parser's element (a document pointer and a tape index), kept opaque
    // so that the parser's header stays out of every record's translation unit.
    alignas(8) unsigned char m_element[16] {};
    std::uint32_t m_segment = 0;
    std::uint16_t m_depth = 0;
    std::uint8_t m_type = 0;
};

namespace detail {

// Path segments of the nodes made while decoding one value are released
// together when the scope ends; the codecs open one per record.
class PathScope final {
public:
    PathScope();
    ~PathScope();
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    std::size_t m_mark;
};

} // namespace detail

} // namespace vell::json
