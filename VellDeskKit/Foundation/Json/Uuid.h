#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// A 128-bit identifier in its canonical 8-4-4-4-12 hexadecimal form. Read in
// either letter case, always written in upper case.
class Uuid final {
public:
    // The nil identifier (all zero).
    constexpr Uuid() = default;
    explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    // The identifier written as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in
    // either case; anything else (braces, missing hyphens, other lengths)
    // gives no value.
    static std::optional<Uuid> parse(std::string_view text);

    // A random (version 4) identifier from the system's secure source.
    static Uuid random();

    std::string toString() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    // The sixteen bytes compared as a block, in line (the defaulted form
    // calls the library's memcmp for each comparison).
    friend bool operator==(const Uuid& a, const Uuid& b)
    {
        return __builtin_memcmp(a.m_bytes.data(), b.m_bytes.data(), 16) == 0;
    }
    friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default; // NOLINT(modernize-use-nullptr)

private:
    std::array<std::uint8_t, 16> m_bytes {};
};

} // namespace vell

template <> struct std::hash<vell::Uuid> {
    std::size_t operator()(const vell::Uuid& id) const noexcept;
};
