#include "Realtime/RandomSource.h"

#include <QRandomGenerator>
#include <limits>

namespace vell {

RandomSource systemRandomSource()
{
    return [](std::uint64_t maxInclusive) -> std::uint64_t {
        if (maxInclusive == std::numeric_limits<std::uint64_t>::max())
            return QRandomGenerator::system()->generate64();
        const std::uint64_t range = maxInclusive + 1;
        // The largest multiple of `range` that fits: draws at or above it are
        // thrown away so every value is equally likely.
        const std::uint64_t limit
            = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
        while (true) {
            const std::uint64_t draw = QRandomGenerator::system()->generate64();
            if (draw < limit)
                return draw % range;
        }
    };
}

} // namespace vell
