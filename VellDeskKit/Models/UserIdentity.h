#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// The user's name and whether the service holds the user's voiceprint. An
// absent name differs from an empty one.
struct UserIdentity {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    bool hasVoiceprint = false;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("first_name", &UserIdentity::firstName),
            json::optional("last_name", &UserIdentity::lastName),
            json::required("has_voiceprint", &UserIdentity::hasVoiceprint),
        };
    }

    bool operator==(const UserIdentity&) const = default;
};

// Body of PATCH /api/settings/identity; only the names set are sent.
struct UpdateIdentityRequest {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("first_name", &UpdateIdentityRequest::firstName),
            json::optional("last_name", &UpdateIdentityRequest::lastName),
        };
    }
};

// Whether others see the user's name when the user's voice is detected in
// their recordings, and the prerequisites the service found.
struct VoiceSharingState {
    bool enabled = false;
    bool canEnable = false;
    bool hasFirstName = false;
    bool hasLastName = false;
    bool hasVoiceprint = false;
    std::optional<std::string> sharedName;

    static auto jsonFields()
    {
        using S = VoiceSharingState;
        return json::FieldTable {
            json::required("enabled", &S::enabled),
            json::required("can_enable", &S::canEnable),
            json::required("has_first_name", &S::hasFirstName),
            json::required("has_last_name", &S::hasLastName),
            json::required("has_voiceprint", &S::hasVoiceprint),
            json::optional("shared_name", &S::sharedName),
        };
    }

    bool operator==(const VoiceSharingState&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::UserIdentity>;
extern template struct vell::json::Codec<vell::UpdateIdentityRequest>;
extern template struct vell::json::Codec<vell::VoiceSharingState>;
