#pragma once

#include <array>
#include <atomic>
#include <bit>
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
class ElementCursor;
class MemberCursor;
class Node;
struct NodeAccess;

namespace detail {
struct Tape;
Tape tapeOf(const Node& node);
} // namespace detail

// The keys of a field table, made once per record type, so that each member
// of an object is matched to its field without searching the table: the key
// that followed the last match the last time is tried first (the service
// writes the keys of one record type in one order), then a small hash
// table. Keys are compared a machine word at a time.
class KeyIndex final {
public:
    static constexpr std::size_t kMaxKeys = 255;

    KeyIndex(const std::string_view* keys, std::size_t count);

    std::size_t size() const { return m_count; }
    std::string_view key(std::size_t i) const { return m_keys[i]; }

    // The key expected after key `previous` (kStart: the first key of an
    // object), and what to expect the next time once `actual` came there
    // instead. Hints only ever change how fast a key is found, never which:
    // the threads that share an index may overwrite each other's freely.
    static constexpr std::size_t kStart = kMaxKeys;
    std::size_t expectedAfter(std::size_t previous) const
    {
        return m_following[previous].load(std::memory_order_relaxed);
    }
    void cameAfter(std::size_t previous, std::size_t actual) const
    {
        m_following[previous].store(static_cast<std::uint8_t>(actual), std::memory_order_relaxed);
    }

    // The index of key, or size() when the table does not name it; `hint` is
    // the index to try first. The memory of `key` must stay readable up to
    // the next multiple of 8 bytes past its end (the parser's string buffer
    // is padded far beyond that).
    std::size_t findPadded(std::string_view key, std::size_t hint) const
    {
        if (hint < m_count && m_lengths[hint] == key.size() && sameAsKeyOfItsLength(hint, key))
            return hint;
        const std::uint64_t first = firstWord(key);
        for (std::size_t slot = hash(first, key.size()) & m_mask;; slot = (slot + 1) & m_mask) {
            const std::size_t entry = m_slots[slot];
            if (entry == 0)
                return m_count;
            if (matches(entry - 1, key, first))
                return entry - 1;
        }
    }

private:
    static std::uint64_t load(const char* at)
    {
        std::uint64_t word;
        __builtin_memcpy(&word, at, sizeof word);
        return word;
    }

    // The key's first up to eight bytes, the rest zero (little-endian order).
    static std::uint64_t firstWord(std::string_view key)
    {
        if (key.empty())
            return 0;
        const std::uint64_t word = load(key.data());
        return key.size() >= 8 ? word : word & ((std::uint64_t(1) << (8 * key.size())) - 1);
    }

    static std::size_t hash(std::uint64_t first, std::size_t length)
    {
        return std::size_t(((first ^ length) * 0x9E3779B97F4A7C15ull) >> 40);
    }

    // Key i against a key of the same length: up to 16 bytes as two masked
    // words, with no arithmetic on the length.
    bool sameAsKeyOfItsLength(std::size_t i, std::string_view key) const
    {
        if ((load(key.data()) & m_firstMask[i]) != m_first[i])
            return false;
        if (key.size() <= 8)
            return true;
        if (key.size() <= 16)
            return (load(key.data() + 8) & m_secondMask[i]) == m_second[i];
        return matches(i, key, m_first[i]);
    }

    bool matches(std::size_t i, std::string_view key, std::uint64_t first) const
    {
        if (m_lengths[i] != key.size() || m_first[i] != first)
            return false;
        // Past eight bytes: the rest a word at a time, the table's copy of the
        // key padded with zeros.
        const char* ours = m_padded.data() + m_offsets[i];
        for (std::size_t at = 8; at < key.size(); at += 8) {
            std::uint64_t theirs = load(key.data() + at);
            const std::size_t left = key.size() - at;
            if (left < 8)
                theirs &= (std::uint64_t(1) << (8 * left)) - 1;
            if (theirs != load(ours + at))
                return false;
        }
        return true;
    }

    const std::string_view* m_keys;
    std::size_t m_count;
    std::size_t m_mask = 0;
    std::string m_padded; // each key, zero-padded to a multiple of 8 bytes
    std::uint32_t m_offsets[kMaxKeys] {};
    std::uint64_t m_first[kMaxKeys] {};
    std::uint64_t m_firstMask[kMaxKeys] {};
    std::uint64_t m_second[kMaxKeys] {};
    std::uint64_t m_secondMask[kMaxKeys] {};
    std::size_t m_lengths[kMaxKeys] {};
    std::uint8_t m_slots[512] {};
    mutable std::atomic<std::uint8_t> m_following[kMaxKeys + 1] {};
};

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

    // The member under key, null members included (the last one when the key
    // repeats); no value when the key is absent. Fails unless this is an
    // object.
    std::optional<Node> member(std::string_view key) const;

    // The key and the text of an object whose only member holds a string
    // (both pointing into the document); no value for anything else. Never
    // fails.
    struct StringMember {
        std::string_view key;
        std::string_view text;
    };
    std::optional<StringMember> soleStringMember() const;

    // Looks up the keys of an index in one pass over the object, in document
    // order: out[i] receives the member under the index's key i (the last one
    // when a key repeats) or stays empty. Fails unless this is an object.
    void findMembers(const KeyIndex& keys, std::optional<Node>* out) const;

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
    friend class MemberCursor;
    friend class ElementCursor;
    friend struct NodeAccess;
    friend detail::Tape detail::tapeOf(const Node& node);
    Node() = default;

    void forEachMemberImpl(void (*fn)(void*, std::string_view, const Node&), void* context) const;
    void forEachElementImpl(void (*fn)(void*, const Node&), void* context) const;

    // The parser's element (a document pointer and a tape index), kept opaque
    // so that the parser's header stays out of every record's translation
    // unit. Two words, written and read one by one: a node is read right
    // after it is made, and a wide read of two narrow writes would stall.
    const void* m_document = nullptr;
    std::uint64_t m_tapeIndex = 0;
    std::uint32_t m_segment = 0;
    std::uint16_t m_depth = 0;
    std::uint8_t m_type = 0;
};

namespace detail {

// Where a parsed document's tape and string buffer lie: what the cursors
// below read, handed from a cursor to the cursors of the values inside
// (tapeOf gives the tape of the document a node belongs to).
struct Tape {
    const std::uint64_t* words = nullptr;
    const char* strings = nullptr;
};

} // namespace detail

// The members of one object in document order, read straight off the
// parser's tape, so that a record's pass over its fields compiles into one
// loop in the record's own code with no call per member. Each value carries
// the object's path, not its own (what a pass that decodes again with paths
// on any failure needs). Valid only while the object's document is alive.
//
// The tape: one 64-bit word per value, its top byte the value's kind and the
// rest its payload; numbers take a second word holding their bits; a key is
// a string; a string's payload is its place in the string buffer, where a
// 32-bit length comes before its bytes; an object's or array's payload holds
// the index just past its closing word.
class MemberCursor final {
public:
    // Fails unless object is an object.
    explicit MemberCursor(const Node& object);

    // On an object of the document whose tape is given, known to be an object
    // (a value another cursor found): nothing is checked, nothing is called.
    MemberCursor(const Node& object, detail::Tape tape)
        : m_object(&object)
        , m_tape(tape.words)
        , m_strings(tape.strings)
    {
        const auto at = static_cast<std::uint32_t>(object.m_tapeIndex);
        // The first key follows the opening word; the closing word ends the
        // members.
        m_next = at + 1;
        m_end = static_cast<std::uint32_t>(m_tape[at]) - 1;
    }

    // Moves to the next member (the first one on the first call); false past
    // the last.
    bool next()
    {
        m_at = m_next;
        if (m_at >= m_end)
            return false;
        m_key = stringAt(m_tape[m_at]);
        const std::uint64_t value = m_tape[m_at + 1];
        const auto kind = static_cast<unsigned char>(value >> 56);
        m_kind = kind;
        m_next = nextAfter(m_at + 2, kind, value);
        return true;
    }

    // The current member's key, pointing into the document; its memory is
    // padded as KeyIndex::findPadded needs.
    std::string_view key() const { return m_key; }

    bool isNull() const { return m_kind == 'n'; }
    bool isBool() const { return m_kind == 't' || m_kind == 'f'; }
    // As Node::isInt and Node::isNumber.
    bool isInt() const { return m_kind == 'l'; }
    bool isNumber() const { return m_kind == 'l' || m_kind == 'u' || m_kind == 'd'; }
    bool isString() const { return m_kind == '"'; }
    bool isObject() const { return m_kind == '{'; }
    bool isArray() const { return m_kind == '['; }

    // The document's tape, for cursors on the current value.
    detail::Tape tape() const { return { m_tape, m_strings }; }

    // The current member's value as a node.
    Node value() const
    {
        Node node;
        node.m_document = m_object->m_document;
        node.m_tapeIndex = m_at + 1;
        node.m_segment = m_object->m_segment;
        node.m_depth = static_cast<std::uint16_t>(m_object->m_depth + 1u);
        node.m_type = static_cast<std::uint8_t>(kTypes[m_kind & 127]);
        return node;
    }

    // The accessors of Node on the current value, with the same failures.
    std::string_view string() const
    {
        if (m_kind != '"') [[unlikely]]
            return value().string();
        return stringAt(m_tape[m_at + 1]);
    }
    bool boolean() const
    {
        if (m_kind == 't')
            return true;
        if (m_kind != 'f') [[unlikely]]
            return value().boolean();
        return false;
    }
    std::int64_t int64() const
    {
        if (m_kind != 'l') [[unlikely]]
            return value().int64();
        return std::bit_cast<std::int64_t>(m_tape[m_at + 2]);
    }
    double number() const
    {
        if (m_kind == 'd')
            return std::bit_cast<double>(m_tape[m_at + 2]);
        if (m_kind == 'l')
            return static_cast<double>(std::bit_cast<std::int64_t>(m_tape[m_at + 2]));
        return value().number();
    }

private:
    friend class ElementCursor;

    static constexpr std::uint64_t kPayload = 0x00FFFFFFFFFFFFFFull;
    static constexpr auto kTypes = [] {
        std::array<Node::Type, 128> table {};
        table.fill(Node::Type::null);
        table['t'] = Node::Type::boolean;
        table['f'] = Node::Type::boolean;
        table['l'] = Node::Type::integer;
        table['u'] = Node::Type::number;
        table['d'] = Node::Type::number;
        table['"'] = Node::Type::string;
        table['{'] = Node::Type::object;
        table['['] = Node::Type::array;
        return table;
    }();
    // Where the value after one of this kind starts, `word` being the tape
    // index past the value's first word: a number takes a second word, an
    // object's or array's payload says. Chosen by branches, which the
    // processor predicts (one record's members come in one order), and not
    // by arithmetic on the kind, which would make finding each member wait
    // for the load of the one before.
    static std::uint32_t nextAfter(std::uint32_t word, unsigned char kind, std::uint64_t value)
    {
        if (__builtin_expect_with_probability(kind == 'l' || kind == 'u' || kind == 'd', 0, 0.999))
            return word + 1;
        if (__builtin_expect_with_probability(kind == '{' || kind == '[', 0, 0.999))
            return static_cast<std::uint32_t>(value);
        return word;
    }

    // The text of a string's (or key's) tape word: its length, then its
    // bytes, in the string buffer.
    std::string_view stringAt(std::uint64_t word) const
    {
        const char* text = m_strings + (word & kPayload);
        std::uint32_t length;
        __builtin_memcpy(&length, text, sizeof length);
        return std::string_view(text + sizeof length, length);
    }

    const Node* m_object;
    const std::uint64_t* m_tape = nullptr;
    const char* m_strings = nullptr;
    std::uint32_t m_at = 0;
    std::uint32_t m_next = 0;
    std::uint32_t m_end = 0;
    unsigned char m_kind = 0;
    std::string_view m_key;
};

// The elements of one array in order, read off the tape as MemberCursor reads
// members (what lists of records decode with). Each element carries the
// array's path, as MemberCursor's values carry their object's.
class ElementCursor final {
public:
    // On an array of the document whose tape is given, known to be an array.
    ElementCursor(const Node& array, detail::Tape tape)
        : m_array(&array)
        , m_tape(tape.words)
    {
        const auto at = static_cast<std::uint32_t>(array.m_tapeIndex);
        m_count = static_cast<std::uint32_t>(m_tape[at] >> 32) & kCountMask;
        m_next = at + 1;
        m_end = static_cast<std::uint32_t>(m_tape[at]) - 1;
    }

    // The number of elements, as the parser counted them (it stops counting
    // at 16,777,215): what to reserve.
    std::size_t sizeHint() const { return m_count; }

    // Moves to the next element (the first one on the first call); false past
    // the last.
    bool next()
    {
        m_at = m_next;
        if (m_at >= m_end)
            return false;
        const std::uint64_t value = m_tape[m_at];
        const auto kind = static_cast<unsigned char>(value >> 56);
        m_kind = kind;
        m_next = MemberCursor::nextAfter(m_at + 1, kind, value);
        return true;
    }

    bool isObject() const { return m_kind == '{'; }

    // The current element as a node.
    Node value() const
    {
        Node node;
        node.m_document = m_array->m_document;
        node.m_tapeIndex = m_at;
        node.m_segment = m_array->m_segment;
        node.m_depth = static_cast<std::uint16_t>(m_array->m_depth + 1u);
        node.m_type = static_cast<std::uint8_t>(MemberCursor::kTypes[m_kind & 127]);
        return node;
    }

private:
    static constexpr std::uint32_t kCountMask = 0xFFFFFF;

    const Node* m_array;
    const std::uint64_t* m_tape;
    std::uint32_t m_at = 0;
    std::uint32_t m_next = 0;
    std::uint32_t m_end = 0;
    std::uint32_t m_count = 0;
    unsigned char m_kind = 0;
};

namespace detail {

// What every record's decode reads of its thread's decoding state (the
// ThreadState of JsonThreadState.h is one), reached through a pointer kept
// per thread, so that a record's set-up makes no call.
class PathCounters {
public:
    int tableOrderDepth = 0;

protected:
    friend class PathScope;
    std::size_t m_segmentCount = 0; // path segments in use
};

// The thread's counters, set when its ThreadState is made.
inline constinit thread_local PathCounters* t_pathCounters = nullptr;

// Makes the thread's ThreadState (what sets t_pathCounters).
PathCounters& makeThreadState();

// Path segments of the nodes made while decoding one value are released
// together when the scope ends; the codecs open one per record.
class PathScope final {
public:
    PathScope()
        : m_counters(t_pathCounters != nullptr ? t_pathCounters : &makeThreadState())
        , m_mark(m_counters->m_segmentCount)
        , m_tableOrder(m_counters->tableOrderDepth > 0)
    {
    }
    ~PathScope() { rewind(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

    // True while a TableOrderScope is open on this thread.
    bool inTableOrder() const { return m_tableOrder; }
    // Releases the segments pushed since the scope began.
    void rewind()
    {
        if (m_mark < m_counters->m_segmentCount)
            m_counters->m_segmentCount = m_mark;
    }

private:
    PathCounters* m_counters;
    std::size_t m_mark;
    bool m_tableOrder;
};

// While open, records decode their fields in table order only (what a record
// falls back to when its pass in document order fails).
class TableOrderScope final {
public:
    TableOrderScope();
    ~TableOrderScope();
    TableOrderScope(const TableOrderScope&) = delete;
    TableOrderScope& operator=(const TableOrderScope&) = delete;
};

} // namespace detail

} // namespace vell::json
