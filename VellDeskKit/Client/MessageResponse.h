#pragma once

#include "Foundation/Json/JsonFields.h"

#include <string>
#include <tuple>

namespace vell {

// The reply of the account operations that only confirm with a sentence
// (magic link, password reset and change, sign-out, account deletion).
struct MessageResponse {
    std::string message;

    static auto jsonFields() { return json::FieldTable { json::required("message", &MessageResponse::message) }; }
    bool operator==(const MessageResponse&) const = default;
};

} // namespace vell
