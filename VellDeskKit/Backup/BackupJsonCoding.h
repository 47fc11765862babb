#pragma once

#include "Foundation/Json/JsonCodec.h"

#include <QByteArray>

namespace vell {

// The one JSON form of the backup files: compact, the keys of every object
// sorted, and dates as internet date-time text with whole seconds.
class BackupJsonCoding final {
public:
    BackupJsonCoding() = delete;

    // Compact text of `value` with the keys of every object, at any depth,
    // in ascending order. Throws json::EncodeError.
    static QByteArray sortedCompact(const nlohmann::ordered_json& value);

    // The dates of the backup files: written "2025-01-31T09:30:00Z" (UTC,
    // the fraction cut off); read from that form or with a "+hh:mm" offset,
    // and a fraction of a second, a missing zone or any other form fails.
    struct WholeSecondDate {
        static Timestamp decode(const json::Node& node);
        static nlohmann::ordered_json encode(const Timestamp& value);
    };
};

} // namespace vell
