/*
 * Converts identifiers between sixteen raw bytes and hyphenated hexadecimal text, makes random
 * ones and hashes them. Parsing and formatting share one layout, 36 characters with the first
 * byte's digits first, so a parsed identifier prints back the same apart from letter case.
 */
#include "Foundation/Json/Uuid.h"

#include <QRandomGenerator>

namespace vell {

namespace {

constexpr std::size_t kTextLength = 36;

// Each character's hexadecimal value; 0x10 for a character that is not a
// hexadecimal digit.
constexpr auto kHexValues = [] {
    std::array<std::uint8_t, 256> table {};
    table.fill(0x10);
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = std::uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[std::size_t(c)] = std::uint8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
    return table;
}();

// Where each byte's two digits start in the text.
constexpr std::array<std::size_t, 16> kByteOffsets { 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34 };

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    // The length is tested first, which keeps the four hyphen look-ups and every offset used below
    // inside the text.
    if (text.size() != kTextLength || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::uint8_t invalid = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t high = kHexValues[static_cast<unsigned char>(text[kByteOffsets[i]])];
        const std::uint8_t low = kHexValues[static_cast<unsigned char>(text[kByteOffsets[i] + 1])];
        // Valid digits stay below 0x10, so bit 4 can only come from a character that is not a
        // digit. Collecting it here lets one test after the loop cover all 32 digits.
        invalid |= high | low;
        bytes[i] = static_cast<std::uint8_t>((high << 4) | (low & 0x0F));
    }
    if (invalid & 0x10)
        return std::nullopt;
    return Uuid(bytes);
}

Uuid Uuid::random()
{
    std::array<std::uint8_t, 16> bytes {};
    std::array<quint32, 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Each word supplies four bytes, lowest first: byte 6 is bits 16 to 23 of words[1].
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    // Only the high bits are replaced, the rest stay random: 0xAB in byte 6 becomes 0x4B, and 0xFF
    // in byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[m_bytes[i] >> 4]);
        text.push_back(kDigits[m_bytes[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const
{
    return *this == Uuid();
}

} // namespace vell

std::size_t std::hash<vell::Uuid>::operator()(const vell::Uuid& id) const noexcept
{
    // FNV-1a over the sixteen bytes.
    std::uint64_t value = 14695981039346656037ULL;
    for (const auto byte : id.bytes()) {
        value ^= byte;
        value *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(value);
}
