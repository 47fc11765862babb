#include "Foundation/Json/JsonCodec.h"

#include "Foundation/Json/ServerDate.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace vell::json {

std::string dump(const nlohmann::ordered_json& value)
{
    try {
        return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::exception& error) {
        throw EncodeError(std::string("cannot encode JSON: ") + error.what());
    }
}

std::string debugStringOf(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// What each byte becomes inside a JSON string as dump() writes it (UTF-8
// passed through): 0 for itself, a letter for a two-character escape, 'u'
// for "\u00xx".
constexpr auto kEscapes = [] {
    std::array<char, 256> table {};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// Whether any of the word's eight bytes is below 0x20, a quote or a
// backslash (bytes of UTF-8 sequences never are).
bool needsEscape(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return (control | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) != 0;
}

} // namespace

bool appendString(std::string& out, std::string_view text)
{
    // Text in ASCII is valid UTF-8 as it stands: the bytes are gathered while
    // they are scanned for escapes, and only text with a byte above 0x7F is
    // validated, after which a failure takes back what was appended.
    const std::size_t start = out.size();
    std::uint64_t gathered = 0;
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* at = run; at < end; ++at) {
        // Eight bytes at a time while none of them needs an escape.
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if (needsEscape(word))
                break;
            gathered |= word;
            at += 8;
        }
        if (at == end)
            break;
        const auto byte = static_cast<unsigned char>(*at);
        gathered |= byte;
        const char escape = kEscapes[byte];
        if (escape == 0) [[likely]]
            continue;
        out.append(run, std::size_t(at - run));
        run = at + 1;
        if (escape != 'u') {
            const char pair[2] = { '\\', escape };
            out.append(pair, 2);
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        const char code[6] = { '\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF] };
        out.append(code, 6);
    }
    if ((gathered & 0x8080808080808080ull) != 0 && !simdjson::validate_utf8(text.data(), text.size())) {
        out.resize(start);
        return false;
    }
    out.append(run, std::size_t(end - run));
    out += '"';
    return true;
}

bool appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
        return false;
    // The digits and form of nlohmann's own serializer.
    std::array<char, 64> buffer {};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), std::size_t(end - buffer.data()));
    return true;
}

void appendInteger(std::string& out, std::int64_t value)
{
    std::array<char, 24> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), std::size_t(result.ptr - buffer.data()));
}

namespace detail {

bool appendKeyEscaped(std::string& out, char opening, std::string_view key)
{
    out += opening;
    if (!appendString(out, key))
        return false;
    out += ':';
    return true;
}

void appendUuid(std::string& out, const Uuid& id)
{
    // Each byte's two upper-case digits, looked up at once.
    static constexpr auto kPairs = [] {
        constexpr char digits[] = "0123456789ABCDEF";
        std::array<char, 512> pairs {};
        for (std::size_t byte = 0; byte < 256; ++byte) {
            pairs[2 * byte] = digits[byte >> 4];
            pairs[2 * byte + 1] = digits[byte & 0x0F];
        }
        return pairs;
    }();
    char text[38];
    char* at = text;
    *at++ = '"';
    const auto& bytes = id.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *at++ = '-';
        std::memcpy(at, &kPairs[2 * std::size_t(bytes[i])], 2);
        at += 2;
    }
    *at++ = '"';
    out.append(text, std::size_t(at - text));
}

bool appendServerDate(std::string& out, const Timestamp& time)
{
    const auto text = formatServerDate(time);
    return text && appendString(out, *text);
}

} // namespace detail

} // namespace vell::json
