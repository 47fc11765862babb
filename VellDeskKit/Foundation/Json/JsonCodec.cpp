#include "Foundation/Json/JsonCodec.h"

namespace vell::json {

std::string dump(const nlohmann::ordered_json& value)
{
    try {
        return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::exception& error) {
        throw EncodeError(std::string("cannot encode JSON: ") + error.what());
    }
}

std::string debugStringOf(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace vell::json
