#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <string>

namespace vell {

// A point in time as ISO 8601 internet date-time text in UTC with whole
// seconds and the letter Z ("2026-03-01T14:05:09Z"); a fraction of a second
// is cut off.
std::string internetDateTimeText(Timestamp time);

// Field codec for timestamps a record writes with its own formatter,
// whatever the encoder's date strategy: decodes through the client's date
// strategies, encodes as internetDateTimeText.
struct InternetDateTimeCodec {
    static Timestamp decode(const json::Node& node);
    static nlohmann::ordered_json encode(const Timestamp& time);
};

} // namespace vell
