#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/FreeFormJSONValue.h"

#include <optional>

namespace vell {

// JSON whose shape the service leaves open: agent configurations, plans,
// payloads, metadata, front matter, evidence. Decodes by trying null, bool,
// int, double, string, object and array in that order; a value nested deeper
// than kMaxFreeFormNesting fails with "Cannot decode JSONValue: nested deeper
// than 64 levels" at the path of the value that nests too deep.
class JSONValue final : public FreeFormJSONValue<JSONValue> {
public:
    using FreeFormJSONValue::FreeFormJSONValue;

    // The payload when the value holds that case, nothing otherwise; no
    // conversion between cases (an integral double gives no intValue).
    std::optional<std::string> stringValue() const;
    std::optional<std::int64_t> intValue() const;
    std::optional<bool> boolValue() const;
    std::optional<Object> objectValue() const;
};

} // namespace vell

template <> struct vell::json::Codec<vell::JSONValue> {
    static vell::JSONValue decode(const Node& node);
    static nlohmann::ordered_json encode(const vell::JSONValue& value);
};
