#pragma once

#include "Foundation/Json/WireTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// Reads a date as the service writes it, trying these forms in order and
// taking the first that reads the whole text:
//   1. 2025-01-31T09:30:00.250Z or ...00.250+02:00 (fraction, zone required)
//   2. 2025-01-31T09:30:00Z or ...00-05:30 (zone, no fraction)
//   3. 2025-01-31T09:30:00.250000 (exactly six fraction digits, read as UTC)
//   4. 2025-01-31T09:30:00 (read as UTC)
// Fractions finer than a microsecond are cut off. Anything else gives no
// value: other separators, a missing field, out-of-range parts, 24:00:00,
// leap seconds.
std::optional<Timestamp> parseServerDate(std::string_view text);

// Writes the date as "2025-01-31T09:30:00Z": UTC, whole seconds (the
// fraction is cut off). No value for years outside 0000 to 9999.
std::optional<std::string> formatServerDate(Timestamp time);

} // namespace vell
