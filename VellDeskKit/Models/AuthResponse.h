#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// The tokens of sign-in, registration, link verification and refresh. The
// client sends `accessToken` as a bearer token and ignores `tokenType`.
struct AuthResponse {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::string tokenType;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("access_token", &AuthResponse::accessToken).secret(),
            json::optional("refresh_token", &AuthResponse::refreshToken).secret(),
            json::required("token_type", &AuthResponse::tokenType),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::AuthResponse>;
