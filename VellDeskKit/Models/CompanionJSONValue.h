#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/FreeFormJSONValue.h"

namespace vell {

// The assistant's free-form JSON value: message blocks and tool calls, the
// command of a streamed desktop action, desktop action arguments and result
// payloads. Decodes by trying null, bool, int, double, string, array and
// object in that order; a value nested deeper than kMaxFreeFormNesting fails
// at the path of the value that nests too deep. Taken apart by its case
// (kind() and storage()).
class CompanionJSONValue final : public FreeFormJSONValue<CompanionJSONValue> {
public:
    using FreeFormJSONValue::FreeFormJSONValue;
};

} // namespace vell

template <> struct vell::json::Codec<vell::CompanionJSONValue> {
    static vell::CompanionJSONValue decode(const Node& node);
    static nlohmann::ordered_json encode(const vell::CompanionJSONValue& value);
};
