#pragma once

#include "Foundation/Json/JsonFields.h"

#include <string>
#include <tuple>

namespace vell {

// Body of POST /api/auth/refresh.
struct RefreshTokenRequest {
    std::string refreshToken;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("refresh_token", &RefreshTokenRequest::refreshToken).secret(),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::RefreshTokenRequest>;
