/*
 * Turns positions in a parsed simdjson document into checked values, child nodes and errors that
 * carry a path. A child made by member(), findMembers(), operator[] or the forEach methods pushes
 * a segment onto the current thread's ThreadState, linked by number to its parent's segment. No
 * path text is built until path() or a failure asks for it. The rest prepares the hash table that
 * KeyIndex::findPadded probes, and the per-thread counter that makes records decode in table
 * order.
 */
#include "Foundation/Json/JsonNode.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonThreadState.h"
#include "Foundation/Json/JsonValueCodecs.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vell::json {

namespace {

using detail::PathSegment;
using detail::ThreadState;
using simdjson::dom::element;
using simdjson::dom::element_type;

static_assert(sizeof(element) == 16 && alignof(element) <= 8);
static_assert(std::is_trivially_copyable_v<element>);

element elementOf(const Node& node)
{
    return NodeAccess::element(node);
}

simdjson::dom::object objectOf(const Node& node)
{
    simdjson::dom::object object;
    if (elementOf(node).get_object().get(object) != simdjson::SUCCESS)
        node.failTypeMismatch("an object");
    return object;
}

PathSegment keySegment(std::uint32_t parent, std::string_view key)
{
    // The segment borrows the key's bytes, so callers pass the document's copy of the key, never a
    // caller's temporary.
    return PathSegment { parent, 0, key.data(), static_cast<std::uint32_t>(key.size()) };
}

std::string formatNumber(double value)
{
    char buffer[40];
    // Seventeen significant digits identify a double exactly, so 0.1 prints as
    // 0.10000000000000001. The longest results take 24 characters, well within the buffer.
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
    if (elementOf(*this).get_string().get(text) != simdjson::SUCCESS)
        failTypeMismatch("a string");
    return text;
}

bool Node::boolean() const
{
    bool value = false;
    if (elementOf(*this).get_bool().get(value) != simdjson::SUCCESS)
        failTypeMismatch("a boolean");
    return value;
}

// A number of the wrong form fails as an invalid value and quotes the number; any other kind fails
// as a type mismatch.
std::int64_t Node::int64() const
{
    const element e = elementOf(*this);
    switch (e.type()) {
    case element_type::INT64:
        return e.get_int64().value_unsafe();
    // The parser uses this type only for integers above the signed maximum, such as
    // 9223372036854775808.
    case element_type::UINT64:
        fail("integer out of the 64-bit signed range: "
            + detail::quotedValue(std::to_string(e.get_uint64().value_unsafe())));
    case element_type::DOUBLE:
        fail("expected an integer, found " + detail::quotedValue(formatNumber(e.get_double().value_unsafe())));
    default:
        failTypeMismatch("an integer");
    }
}

double Node::number() const
{
    const element e = elementOf(*this);
    switch (e.type()) {
    case element_type::INT64:
        return static_cast<double>(e.get_int64().value_unsafe());
    case element_type::UINT64:
        // Values this large may round, since a double holds 53 significant bits.
        return static_cast<double>(e.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return e.get_double().value_unsafe();
    default:
        failTypeMismatch("a number");
    }
}

std::optional<Node> Node::member(std::string_view key) const
{
    const simdjson::dom::object object = objectOf(*this);
    std::optional<element> found;
    std::string_view foundKey;
    // The scan runs to the end even after a match, so {"a":1,"a":2} yields 2.
    for (const auto field : object) {
        if (field.key == key) {
            found = field.value;
            foundKey = field.key;
        }
    }
    if (!found)
        return std::nullopt;
    // The document's own copy of the key lives as long as the node.
    const auto segment = ThreadState::current().pushSegment(keySegment(m_segment, foundKey));
    // The segment stays pushed because the node refers to it by number; an enclosing PathScope or
    // forEach loop releases it.
    return NodeAccess::make(*found, segment, m_depth + 1);
}

void Node::findMembers(const KeyIndex& keys, std::optional<Node>* out) const
{
    const simdjson::dom::object object = objectOf(*this);
    auto& state = ThreadState::current();
    const std::size_t count = keys.size();
    std::size_t hint = 0;
    for (const auto field : object) {
        // An unknown key leaves the hint alone. With the table id, name and the members id, x,
        // name, the hint is 1 after id, x misses in the hash table, and name still matches at the
        // first try.
        const std::size_t i = keys.findPadded(field.key, hint);
        if (i == count)
            continue;
        // A repeated key: the last one counts, as in maps.
        const auto segment = state.pushSegment(keySegment(m_segment, field.key));
        // Entries without a match are not written, so the caller must pass size() empty optionals.
        out[i] = NodeAccess::make(field.value, segment, m_depth + 1u);
        hint = i + 1;
    }
}

namespace detail {

Tape tapeOf(const Node& node)
{
    const auto& document = *static_cast<const simdjson::dom::document*>(node.m_document);
    return { document.tape.get(), reinterpret_cast<const char*>(document.string_buf.get()) };
}

} // namespace detail

MemberCursor::MemberCursor(const Node& object)
    : MemberCursor(object, detail::tapeOf(object))
{
    // The delegated constructor has already read the node's own tape word. For a non-object the
    // bounds it computed mean nothing, but the throw leaves no cursor to use them.
    if (!object.isObject())
        object.failTypeMismatch("an object");
}

std::optional<Node::StringMember> Node::soleStringMember() const
{
    if (!isObject())
        return std::nullopt;
    // Read off the tape: the object's opening word, whose payload is the
    // index past its closing word; one member is a key and a string, two
    // words, so the closing word comes right after them.
    const detail::Tape tape = detail::tapeOf(*this);
    const auto at = static_cast<std::uint32_t>(m_tapeIndex);
    // With the object at index 1, {"k":"v"} has its key at 2, its string at 3 and its closing word
    // at 4, so the payload says 5. The cast drops the member count kept in the upper payload bits.
    // A null value also gives 5, hence the second test; a number takes two words and gives 6.
    if (static_cast<std::uint32_t>(tape.words[at]) != at + 4 || (tape.words[at + 2] >> 56) != '"')
        return std::nullopt;
    const auto text = [&tape](std::uint64_t word) {
        const char* bytes = tape.strings + (word & 0x00FFFFFFFFFFFFFFull);
        std::uint32_t length;
        std::memcpy(&length, bytes, sizeof length);
        return std::string_view(bytes + sizeof length, length);
    };
    return StringMember { text(tape.words[at + 1]), text(tape.words[at + 2]) };
}

std::size_t Node::size() const
{
    const element e = elementOf(*this);
    if (e.type() == element_type::ARRAY)
        return e.get_array().value_unsafe().size();
    if (e.type() == element_type::OBJECT)
        return e.get_object().value_unsafe().size();
    failTypeMismatch("an array or an object");
}

Node Node::operator[](std::size_t index) const
{
    simdjson::dom::array array;
    if (elementOf(*this).get_array().get(array) != simdjson::SUCCESS)
        failTypeMismatch("an array");
    element value;
    // at() walks the array from its start, and an index equal to the size fails too.
    if (array.at(index).get(value) != simdjson::SUCCESS)
        fail("no element at index " + std::to_string(index) + " of " + std::to_string(array.size()));
    const auto segment
        = ThreadState::current().pushSegment(PathSegment { m_segment, static_cast<std::uint32_t>(index), nullptr, 0 });
    return NodeAccess::make(value, segment, m_depth + 1);
}

void Node::forEachMemberImpl(void (*fn)(void*, std::string_view, const Node&), void* context) const
{
    const simdjson::dom::object object = objectOf(*this);
    auto& state = ThreadState::current();
    // Truncating to this mark after each callback also drops segments pushed inside it, so the
    // path storage does not grow with the number of members. The callback must not keep the node.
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
    if (elementOf(*this).get_array().get(array) != simdjson::SUCCESS)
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
    // The path becomes a string before the throw, so the error does not depend on segments
    // released during unwinding.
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
    // An absent member has no node and no segment, so its key is handed over separately to end the
    // path.
    const auto keyPath = ThreadState::current().path(m_segment, key);
    throw DecodeError(DecodeError::Kind::missingKey, keyPath, "required key is missing or null");
}

std::string Node::path() const
{
    return ThreadState::current().path(m_segment);
}

// Only the pointer to the table is kept, and key() reads through it, so the array must outlive the
// index.
KeyIndex::KeyIndex(const std::string_view* keys, std::size_t count)
    : m_keys(keys)
    , m_count(count)
{
    static_assert(std::endian::native == std::endian::little, "keys are compared as little-endian words");
    // Slots are bytes holding the key's index plus one, with 0 for empty, so 255 is the highest
    // that fits.
    if (count > kMaxKeys)
        throw std::length_error("a field table names more than 255 keys");
    for (std::size_t i = 0; i < count; ++i) {
        m_offsets[i] = static_cast<std::uint32_t>(m_padded.size());
        m_padded.append(keys[i]);
        // Adds 9 to 16 zeros: a 2-byte key fills 16 bytes, an 8-byte key 24. Offsets stay
        // multiples of 8, and the second word can be loaded even for an empty key.
        m_padded.append(8 - keys[i].size() % 8 + 8, '\0');
    }
    // Until documents tell otherwise, keys come in table order.
    for (std::size_t i = 0; i < count; ++i)
        m_following[i].store(static_cast<std::uint8_t>(i + 1), std::memory_order_relaxed);
    m_following[kStart].store(0, std::memory_order_relaxed);
    // Eight bytes or more are handled apart because shifting a 64-bit word by 64 is undefined; 3
    // bytes give 0xFFFFFF.
    const auto bytesMask
        = [](std::size_t bytes) { return bytes >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * bytes)) - 1; };
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = keys[i].size();
        m_lengths[i] = length;
        // Loads from the padded copy, as firstWord() reads eight bytes even when the key is
        // shorter.
        m_first[i] = firstWord(std::string_view(m_padded.data() + m_offsets[i], length));
        m_firstMask[i] = bytesMask(length);
        // The padding is zeros: the second word is the key's own bytes 8-15.
        m_second[i] = load(m_padded.data() + m_offsets[i] + 8);
        m_secondMask[i] = length > 8 ? bytesMask(length - 8) : 0;
    }
    // The table is at most half full, so a probe for an unknown key always meets an empty slot and
    // stops. Five keys get 16 slots, and 255 get 512, the full size of m_slots.
    std::size_t size = 8;
    while (size < 2 * count)
        size *= 2;
    m_mask = size - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key(m_padded.data() + m_offsets[i], keys[i].size());
        // Hash, mask and step must stay the same as in findPadded(), or stored keys would not be
        // found.
        std::size_t slot = hash(m_first[i], key.size()) & m_mask;
        bool named = false;
        while (m_slots[slot] != 0) {
            // A key named twice: the first field keeps it.
            named = named || keys[m_slots[slot] - 1] == keys[i];
            slot = (slot + 1) & m_mask;
        }
        if (!named)
            m_slots[slot] = static_cast<std::uint8_t>(i + 1);
    }
}

namespace detail {

PathCounters& makeThreadState()
{
    return ThreadState::current();
}

TableOrderScope::TableOrderScope()
{
    // A depth, not a flag, lets scopes nest. PathScope copies the state when it is built, so this
    // affects only those opened later on this thread.
    ++ThreadState::current().tableOrderDepth;
}

TableOrderScope::~TableOrderScope()
{
    --ThreadState::current().tableOrderDepth;
}

} // namespace detail

} // namespace vell::json
