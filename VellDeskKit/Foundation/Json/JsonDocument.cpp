#include "Foundation/Json/JsonDocument.h"

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonThreadState.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace vell::json {

namespace {

using detail::ThreadState;

// The parser holds integers only up to the unsigned 64-bit range and refuses
// the whole document for a longer one. Such numbers are read as doubles
// instead: each integer literal outside both 64-bit ranges gets ".0"
// appended. No value when the text holds none.
std::optional<std::string> widenLongIntegers(std::string_view json)
{
    static constexpr std::string_view kMaxUnsigned = "18446744073709551615";
    static constexpr std::string_view kMinSignedMagnitude = "9223372036854775808";
    const auto exceeds = [](std::string_view digits, std::string_view limit) {
        return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
    };

    std::string out;
    bool changed = false;
    bool inString = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        const bool negative = c == '-';
        std::size_t end = negative ? i + 1 : i;
        while (end < json.size() && json[end] >= '0' && json[end] <= '9')
            ++end;
        const auto digits = json.substr(negative ? i + 1 : i, end - (negative ? i + 1 : i));
        std::size_t tokenEnd = end;
        while (tokenEnd < json.size()
            && (json[tokenEnd] == '.' || json[tokenEnd] == 'e' || json[tokenEnd] == 'E' || json[tokenEnd] == '+'
                || json[tokenEnd] == '-' || (json[tokenEnd] >= '0' && json[tokenEnd] <= '9')))
            ++tokenEnd;
        const bool integerLiteral = tokenEnd == end;
        if (integerLiteral && exceeds(digits, negative ? kMinSignedMagnitude : kMaxUnsigned)) {
            out.append(json.substr(copied, end - copied));
            out += ".0";
            copied = end;
            changed = true;
        }
        i = tokenEnd - 1;
    }
    if (!changed)
        return std::nullopt;
    out.append(json.substr(copied));
    return out;
}

} // namespace

static_assert(kParsePadding >= simdjson::SIMDJSON_PADDING);

ParserLease::ParserLease()
    : m_state(&ThreadState::current())
    , m_slot(m_state->acquireSlot())
{
}

ParserLease::~ParserLease()
{
    m_state->releaseSlot(m_slot);
}

Document::Document(std::string_view json)
    : m_state(&ThreadState::current())
{
    m_slot = m_state->acquireSlot();
    parse(json, false);
}

Document::Document(const QByteArray& json)
    : m_state(&ThreadState::current())
{
    m_slot = m_state->acquireSlot();
    // A body read with room kept past its end (as replies are) is parsed
    // where it lies; the room is allocated memory, whatever it holds.
    const bool padded = json.capacity() - json.size() >= qsizetype(kParsePadding);
    parse(std::string_view(json.constData(), static_cast<std::size_t>(json.size())), padded);
}

Document::Document(PaddedText json)
    : m_state(&ThreadState::current())
{
    m_slot = m_state->acquireSlot();
    parse(json.text, true);
}

Document::Document(PaddedText json, ParserLease& lease)
    : m_state(lease.m_state)
    , m_leased(true)
    , m_slot(lease.m_slot)
{
    parse(json.text, true);
}

Document::~Document()
{
    m_state->truncateSegments(m_pathMark);
    if (!m_leased)
        m_state->releaseSlot(m_slot);
}

// The slot is acquired (or leased) before; a failure gives it back here.
void Document::parse(std::string_view json, bool padded)
{
    auto& state = *m_state;
    m_pathMark = state.segmentCount();
    auto& slot = state.slot(m_slot);

    const auto attempt = [&slot](std::string_view text, simdjson::dom::element& root) {
        // The parser reads a little past the end: copy into a padded buffer
        // that is kept for the next document.
        const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (slot.bufferCapacity < needed) {
            slot.buffer = std::make_unique<char[]>(needed);
            slot.bufferCapacity = needed;
        }
        if (!text.empty())
            std::memcpy(slot.buffer.get(), text.data(), text.size());
        std::memset(slot.buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return slot.parser.parse(slot.buffer.get(), text.size(), false).get(root);
    };

    simdjson::dom::element root;
    auto error = padded ? slot.parser.parse(json.data(), json.size(), false).get(root) : attempt(json, root);
    if (error == simdjson::NUMBER_ERROR) {
        if (const auto widened = widenLongIntegers(json))
            error = attempt(*widened, root);
    }
    if (error != simdjson::SUCCESS) {
        if (!m_leased)
            state.releaseSlot(m_slot);
        std::string reason = error == simdjson::DEPTH_ERROR
            ? "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels"
            : std::string("invalid JSON: ") + simdjson::error_message(error);
        throw DecodeError(DecodeError::Kind::invalidJson, std::string(), std::move(reason));
    }
    m_root = NodeAccess::make(root, detail::kRootSegment, 0);
}

} // namespace vell::json
