#include "Foundation/Json/JsonNode.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonThreadState.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vell::json {

namespace {

using detail::PathSegment;
using detail::ThreadState;
using simdjson::dom::element;
using simdjson::dom::element_type;

static_assert(sizeof(element) == 16 && alignof(element) <= 8);
static_assert(std::is_trivially_copyable_v<element>);

element elementOf(const unsigned char* storage)
{
    return NodeAccess::element(storage);
}

PathSegment keySegment(std::uint32_t parent, std::string_view key)
{
    return PathSegment { parent, 0, key.data(), static_cast<std::uint32_t>(key.size()) };
}

std::string formatNumber(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

} // namespace

std::string_view Node::describeType() const
{
    switch (type()) {
    case Type::null:
        return "null";
    case Type::boolean:
        return "a boolean";
    case Type::integer:
    case Type::number:
        return "a number";
    case Type::string:
        return "a string";
    case Type::object:
        return "an object";
    case Type::array:
        return "an array";
    }
    return "a value";
}

std::string_view Node::string() const
{
    std::string_view text;
    if (elementOf(m_element).get_string().get(text) != simdjson::SUCCESS)
        failTypeMismatch("a string");
    return text;
}

bool Node::boolean() const
{
    bool value = false;
    if (elementOf(m_element).get_bool().get(value) != simdjson::SUCCESS)
        failTypeMismatch("a boolean");
    return value;
}

std::int64_t Node::int64() const
{
    const element e = elementOf(m_element);
    switch (e.type()) {
    case element_type::INT64:
        return e.get_int64().value_unsafe();
    case element_type::UINT64:
        fail("integer out of the 64-bit signed range: " + std::to_string(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
        fail("expected an integer, found " + formatNumber(e.get_double().value_unsafe()));
    default:
        failTypeMismatch("an integer");
    }
}

double Node::number() const
{
    const element e = elementOf(m_element);
    switch (e.type()) {
    case element_type::INT64:
        return static_cast<double>(e.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(e.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return e.get_double().value_unsafe();
    default:
        failTypeMismatch("a number");
    }
}

std::optional<Node> Node::member(std::string_view key) const
{
    simdjson::dom::object object;
    if (elementOf(m_element).get_object().get(object) != simdjson::SUCCESS)
        failTypeMismatch("an object");
    for (const auto field : object) {
        if (field.key == key) {
            // The document's own copy of the key lives as long as the node.
            const auto segment = ThreadState::current().pushSegment(keySegment(m_segment, field.key));
            return NodeAccess::make(field.value, segment, m_depth + 1);
        }
    }
    return std::nullopt;
}

void Node::findMembers(const std::string_view* keys, std::size_t count, std::optional<Node>* out) const
{
    simdjson::dom::object object;
    if (elementOf(m_element).get_object().get(object) != simdjson::SUCCESS)
        failTypeMismatch("an object");
    auto& state = ThreadState::current();
    // The service writes a record's keys in much the same order as its table:
    // try the key after the last match first.
    std::size_t hint = 0;
    for (const auto field : object) {
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t i = (hint + step) % count;
            if (keys[i] != field.key)
                continue;
            if (!out[i]) {
                const auto segment = state.pushSegment(keySegment(m_segment, field.key));
                out[i] = NodeAccess::make(field.value, segment, m_depth + 1u);
            }
            hint = i + 1;
            break;
        }
    }
}

std::size_t Node::size() const
{
    const element e = elementOf(m_element);
    if (e.type() == element_type::ARRAY)
        return e.get_array().value_unsafe().size();
    if (e.type() == element_type::OBJECT)
        return e.get_object().value_unsafe().size();
    failTypeMismatch("an array or an object");
}

Node Node::operator[](std::size_t index) const
{
    simdjson::dom::array array;
    if (elementOf(m_element).get_array().get(array) != simdjson::SUCCESS)
        failTypeMismatch("an array");
    element value;
    if (array.at(index).get(value) != simdjson::SUCCESS)
        fail("no element at index " + std::to_string(index) + " of " + std::to_string(array.size()));
    const auto segment
        = ThreadState::current().pushSegment(PathSegment { m_segment, static_cast<std::uint32_t>(index), nullptr, 0 });
    return NodeAccess::make(value, segment, m_depth + 1);
}

void Node::forEachMemberImpl(void (*fn)(void*, std::string_view, const Node&), void* context) const
{
    simdjson::dom::object object;
    if (elementOf(m_element).get_object().get(object) != simdjson::SUCCESS)
        failTypeMismatch("an object");
    auto& state = ThreadState::current();
    const auto mark = state.segmentCount();
    for (const auto field : object) {
        const auto segment = state.pushSegment(keySegment(m_segment, field.key));
        fn(context, field.key, NodeAccess::make(field.value, segment, m_depth + 1));
        state.truncateSegments(mark);
    }
}

void Node::forEachElementImpl(void (*fn)(void*, const Node&), void* context) const
{
    simdjson::dom::array array;
    if (elementOf(m_element).get_array().get(array) != simdjson::SUCCESS)
        failTypeMismatch("an array");
    auto& state = ThreadState::current();
    const auto mark = state.segmentCount();
    std::uint32_t index = 0;
    for (const auto value : array) {
        const auto segment = state.pushSegment(PathSegment { m_segment, index, nullptr, 0 });
        fn(context, NodeAccess::make(value, segment, m_depth + 1));
        state.truncateSegments(mark);
        ++index;
    }
}

void Node::fail(std::string reason) const
{
    throw DecodeError(DecodeError::Kind::invalidValue, path(), std::move(reason));
}

void Node::failTypeMismatch(std::string_view expected) const
{
    std::string reason = "expected ";
    reason += expected;
    reason += ", found ";
    reason += describeType();
    throw DecodeError(DecodeError::Kind::typeMismatch, path(), std::move(reason));
}

void Node::failMissingKey(std::string_view key) const
{
    const auto keyPath = ThreadState::current().path(m_segment, key);
    throw DecodeError(DecodeError::Kind::missingKey, keyPath, "required key is missing or null");
}

std::string Node::path() const
{
    return ThreadState::current().path(m_segment);
}

namespace detail {

PathScope::PathScope()
    : m_mark(ThreadState::current().segmentCount())
{
}

PathScope::~PathScope()
{
    ThreadState::current().truncateSegments(m_mark);
}

} // namespace detail

} // namespace vell::json
