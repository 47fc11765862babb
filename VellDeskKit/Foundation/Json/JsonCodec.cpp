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

// Whether any of the eight bytes at `at` is below 0x20, a quote or a
// backslash (bytes of UTF-8 sequences never are).
bool needsEscape(const char* at)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return (control | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) != 0;
}

} // namespace

bool appendString(std::string& out, std::string_view text)
{
    if (!simdjson::validate_utf8(text.data(), text.size()))
        return false;
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* at = run; at < end; ++at) {
        // Eight bytes at a time while none of them needs an escape.
        while (end - at >= 8 && !needsEscape(at))
            at += 8;
        if (at == end)
            break;
        const char escape = kEscapes[static_cast<unsigned char>(*at)];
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
        const auto byte = static_cast<unsigned char>(*at);
        const char code[6] = { '\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF] };
        out.append(code, 6);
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

void appendUuid(std::string& out, const Uuid& id)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[38];
    std::size_t at = 0;
    text[at++] = '"';
    const auto& bytes = id.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0x0F];
    }
    text[at++] = '"';
    out.append(text, at);
}

bool appendServerDate(std::string& out, const Timestamp& time)
{
    const auto text = formatServerDate(time);
    return text && appendString(out, *text);
}

} // namespace detail

} // namespace vell::json
