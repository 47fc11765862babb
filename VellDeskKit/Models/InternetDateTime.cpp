/*
 * Formats timestamps as whole-second UTC text and offers that format as a field codec, while
 * decoding is left to the general Timestamp codec.
 */
#include "Models/InternetDateTime.h"

#include "Foundation/Json/JsonCodec.h"

#include <chrono>
#include <cstdio>

namespace vell {

std::string internetDateTimeText(Timestamp time)
{
    using namespace std::chrono;
    // Rounds down, not towards zero: half a second before 1970 gives 1969-12-31T23:59:59Z, and the
    // time of day below is never negative.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date { day };
    const hh_mm_ss clock { seconds - day };
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

Timestamp InternetDateTimeCodec::decode(const json::Node& node)
{
    return json::Codec<Timestamp>::decode(node);
}

nlohmann::ordered_json InternetDateTimeCodec::encode(const Timestamp& time)
{
    return internetDateTimeText(time);
}

} // namespace vell
