#pragma once

#include <cstdint>
#include <functional>

namespace vell {

// A uniform whole number from 0 to `maxInclusive`. Injected where jitter is
// drawn, so tests can fix it.
using RandomSource = std::function<std::uint64_t(std::uint64_t maxInclusive)>;

// The system's random number generator, by rejection sampling (no modulo bias).
RandomSource systemRandomSource();

} // namespace vell
