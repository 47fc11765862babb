#pragma once

#include "Foundation/Json/JsonCodec.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

namespace vell {

// Gives every request body one type. Encoding it writes exactly what the
// wrapped value writes: no enclosing object, no extra key. A failure of the
// wrapped value's encoding is passed on unchanged.
class AnyEncodable final {
public:
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AnyEncodable>>>
    AnyEncodable(T value) // NOLINT(google-explicit-constructor): wrapping is the point
        : m_encodeImpl([captured = std::move(value)] { return json::toJson(captured); })
    {
    }

    nlohmann::ordered_json toJson() const { return m_encodeImpl(); }
    std::string encode() const { return toJson().dump(); }

private:
    std::function<nlohmann::ordered_json()> m_encodeImpl;
};

} // namespace vell

template <> struct vell::json::Codec<vell::AnyEncodable> {
    static nlohmann::ordered_json encode(const vell::AnyEncodable& value) { return value.toJson(); }
};
