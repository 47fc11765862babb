#pragma once

// Internal to the JSON codec: what decoding keeps per thread. Include only
// from the codec's own .cpp files (it pulls in the parser's large header).

#include "Foundation/Json/JsonNode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <simdjson.h>
#include <string_view>
#include <vector>

namespace vell::json::detail {

// One step of a coding path: a key of an object or an index of an array,
// and the segment of the value that holds it.
struct PathSegment {
    std::uint32_t parent;
    std::uint32_t index;
    const char* key; // null for an array index
    std::uint32_t keyLength;
};

inline constexpr std::uint32_t kRootSegment = UINT32_MAX;

} // namespace vell::json::detail

namespace vell::json {

// Builds nodes and reads their element back; the codec's .cpp files only.
struct NodeAccess {
    static Node make(const simdjson::dom::element& e, std::uint32_t segment, std::uint32_t depth)
    {
        static_assert(sizeof e == sizeof(void*) + sizeof(std::uint64_t) && alignof(simdjson::dom::element) <= 8);
        static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
        Node node;
        const auto* raw = reinterpret_cast<const unsigned char*>(&e);
        std::memcpy(&node.m_document, raw, sizeof node.m_document);
        std::memcpy(&node.m_tapeIndex, raw + sizeof node.m_document, sizeof node.m_tapeIndex);
        node.m_segment = segment;
        node.m_depth = static_cast<std::uint16_t>(depth);
        node.m_type = static_cast<std::uint8_t>(typeOf(e));
        return node;
    }

    static Node::Type typeOf(const simdjson::dom::element& e)
    {
        // The parser's types are the characters of its tape: one load from a
        // table where a switch would jump.
        static constexpr auto types = [] {
            using simdjson::dom::element_type;
            std::array<Node::Type, 128> table {};
            table.fill(Node::Type::null);
            table[static_cast<unsigned char>(element_type::BOOL)] = Node::Type::boolean;
            table[static_cast<unsigned char>(element_type::INT64)] = Node::Type::integer;
            table[static_cast<unsigned char>(element_type::UINT64)] = Node::Type::number;
            table[static_cast<unsigned char>(element_type::DOUBLE)] = Node::Type::number;
            table[static_cast<unsigned char>(element_type::STRING)] = Node::Type::string;
            table[static_cast<unsigned char>(element_type::OBJECT)] = Node::Type::object;
            table[static_cast<unsigned char>(element_type::ARRAY)] = Node::Type::array;
            return table;
        }();
        return types[static_cast<unsigned char>(e.type()) & 127];
    }

    static simdjson::dom::element element(const Node& node)
    {
        simdjson::dom::element e;
        auto* raw = reinterpret_cast<unsigned char*>(&e);
        std::memcpy(raw, &node.m_document, sizeof node.m_document);
        std::memcpy(raw + sizeof node.m_document, &node.m_tapeIndex, sizeof node.m_tapeIndex);
        return e;
    }
};

} // namespace vell::json

namespace vell::json::detail {

class ThreadState final : public PathCounters {
public:
    struct ParserSlot {
        simdjson::dom::parser parser;
        std::unique_ptr<char[]> buffer;
        std::size_t bufferCapacity = 0;
        bool busy = false;
    };

    ThreadState() { t_pathCounters = this; }
    ~ThreadState() { t_pathCounters = nullptr; }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    static ThreadState& current();

    // A free parser slot, marked busy; released with releaseSlot.
    std::size_t acquireSlot();
    void releaseSlot(std::size_t slot);
    ParserSlot& slot(std::size_t index) { return *m_slots[index]; }

    // One push per decoded member or element: a bump into storage that only
    // grows (segments are plain values, nothing to destroy).
    std::uint32_t pushSegment(const PathSegment& segment)
    {
        if (m_segmentCount == m_segments.size()) [[unlikely]]
            m_segments.resize(std::max<std::size_t>(256, 2 * m_segments.size()));
        m_segments[m_segmentCount] = segment;
        return static_cast<std::uint32_t>(m_segmentCount++);
    }

    std::size_t segmentCount() const { return m_segmentCount; }

    void truncateSegments(std::size_t count)
    {
        if (count < m_segmentCount)
            m_segmentCount = count;
    }

    std::string path(std::uint32_t segment) const;
    // The path of a key inside the value at segment, built without storing it.
    std::string path(std::uint32_t segment, std::string_view key) const;

    int redactionDepth = 0;
    int secretDepth = 0;

private:
    std::vector<std::unique_ptr<ParserSlot>> m_slots;
    std::vector<PathSegment> m_segments; // [0, m_segmentCount) in use
};

} // namespace vell::json::detail
