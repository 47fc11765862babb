#include "Foundation/Json/JsonThreadState.h"

#include "Foundation/Json/JsonNode.h"

#include <algorithm>
#include <string>

namespace vell::json::detail {

namespace {

void appendSegment(std::string& out, const PathSegment& segment)
{
    if (segment.key == nullptr) {
        out += '[';
        out += std::to_string(segment.index);
        out += ']';
        return;
    }
    if (!out.empty())
        out += '.';
    out.append(segment.key, segment.keyLength);
}

} // namespace

ThreadState& ThreadState::current()
{
    thread_local ThreadState state;
    return state;
}

std::size_t ThreadState::acquireSlot()
{
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]->busy) {
            m_slots[i]->busy = true;
            return i;
        }
    }
    auto slot = std::make_unique<ParserSlot>();
    // The parser grows its capacity to the largest document it meets, and
    // keeps this nesting limit when it does.
    if (slot->parser.allocate(4096, kMaxDepth) != simdjson::SUCCESS)
        throw std::bad_alloc();
    slot->busy = true;
    m_slots.push_back(std::move(slot));
    return m_slots.size() - 1;
}

void ThreadState::releaseSlot(std::size_t index)
{
    auto& slot = *m_slots[index];
    slot.busy = false;
    // Let go of what one very large document made the parser hold.
    constexpr std::size_t kKeepBytes = 16 * 1024 * 1024;
    if (slot.parser.capacity() > kKeepBytes || slot.bufferCapacity > kKeepBytes) {
        slot.buffer.reset();
        slot.bufferCapacity = 0;
        if (slot.parser.allocate(4096, kMaxDepth) != simdjson::SUCCESS)
            m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string ThreadState::path(std::uint32_t segment) const
{
    // Walk up to the root. A segment always names a parent pushed before it;
    // a node kept past its scope may see a reused slot, which can only garble
    // its path text, never read out of bounds.
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = segment; at != kRootSegment && at < m_segmentCount;) {
        chain.push_back(at);
        const auto parent = m_segments[at].parent;
        if (parent != kRootSegment && parent >= at)
            break;
        at = parent;
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        appendSegment(out, m_segments[*it]);
    return out;
}

std::string ThreadState::path(std::uint32_t segment, std::string_view key) const
{
    std::string out = path(segment);
    appendSegment(out, PathSegment { segment, 0, key.data(), static_cast<std::uint32_t>(key.size()) });
    return out;
}

} // namespace vell::json::detail
