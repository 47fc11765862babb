#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <string>
#include <tuple>

namespace vell {

// The signed-in account. Identified by `id`. The last three fields are never
// absent: an absent or null key gives their default.
struct User {
    std::string id;
    std::string email;
    Timestamp createdAt {};
    bool hasPassword = true;
    std::string region = "global";
    bool hasEnrolledVoice = false;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &User::id),
            json::required("email", &User::email),
            json::required("created_at", &User::createdAt),
            json::withDefault("has_password", &User::hasPassword),
            json::withDefault("region", &User::region),
            json::withDefault("has_enrolled_voice", &User::hasEnrolledVoice),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::User>;
