/*
 * Models knowledge spaces and the users who belong to them, as records the service returns and as
 * requests a client sends. The requests hold what a caller chooses, while the returned records add
 * ids and optional timestamps. BrainSpace is also embedded by value in other replies, so a key
 * added to its table applies to those as well.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/JSONValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One knowledge space. Kinds, profiles, visibilities and roles are the
// service's free text; timestamps are its text, written back unchanged.
struct BrainSpace {
    std::string id;
    std::string ownerUserId;
    std::string name;
    std::string slug;
    std::string kind;
    std::string engineProfile;
    std::string visibility;
    std::optional<std::string> description;
    // The values may be any JSON. An absent object and an empty one are kept apart and compare
    // unequal.
    std::optional<std::map<std::string, JSONValue>> metadata;
    // Optional here but required in BrainSpaceMember, so code that decides by role needs a branch
    // for a space that came without one.
    std::optional<std::string> role;
    // Compared as characters, not as times: 10:00Z and 10:00+00:00 name the same moment but make
    // two spaces unequal.
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    // Compares member by member in declaration order and stops at the first difference, so spaces
    // with different ids are told apart at once.
    bool operator==(const BrainSpace&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpace;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("owner_user_id", &R::ownerUserId),
            json::required("name", &R::name),
            json::required("slug", &R::slug),
            json::required("kind", &R::kind),
            json::required("engine_profile", &R::engineProfile),
            json::required("visibility", &R::visibility),
            json::optional("description", &R::description),
            json::optional("metadata", &R::metadata),
            json::optional("role", &R::role),
            json::optional("created_at", &R::createdAt),
            json::optional("updated_at", &R::updatedAt),
        };
    }
};

// Wraps the list in an object under one key; a user without spaces gets an empty vector.
struct BrainSpacesResponse {
    std::vector<BrainSpace> spaces;

    bool operator==(const BrainSpacesResponse&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpacesResponse;
        return json::FieldTable { json::required("spaces", &R::spaces) };
    }
};

// The client's request for a new space; the name alone is required. An unset description is not
// the same value as one set to an empty string.
struct BrainSpaceCreateRequest {
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::string> engineProfile;
    std::optional<std::string> visibility;
    std::optional<std::string> description;

    bool operator==(const BrainSpaceCreateRequest&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceCreateRequest;
        return json::FieldTable {
            json::required("name", &R::name),
            json::optional("kind", &R::kind),
            json::optional("engine_profile", &R::engineProfile),
            json::optional("visibility", &R::visibility),
            json::optional("description", &R::description),
        };
    }
};

// One user's membership in a space.
struct BrainSpaceMember {
    std::string id;
    std::string spaceId;
    // Members are known by user id, while BrainSpaceMemberAddRequest names a user by e-mail
    // address. This record holds no address, so the two cannot be matched directly.
    std::string userId;
    std::string role;
    // Free text like the role, so a comparison with known values needs a branch for unknown ones.
    std::string status;
    std::optional<std::string> invitedByUserId;
    std::optional<std::string> createdAt;

    bool operator==(const BrainSpaceMember&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceMember;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("space_id", &R::spaceId),
            json::required("user_id", &R::userId),
            json::required("role", &R::role),
            json::required("status", &R::status),
            json::optional("invited_by_user_id", &R::invitedByUserId),
            json::optional("created_at", &R::createdAt),
        };
    }
};

// Adds a member by e-mail address; the Brain screens offer the roles
// "viewer" and "editor".
struct BrainSpaceMemberAddRequest {
    // Held as given; this record does not check its form.
    std::string email;
    // A string and not an enum, so the compiler does not catch a misspelt role.
    std::string role;

    bool operator==(const BrainSpaceMemberAddRequest&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceMemberAddRequest;
        return json::FieldTable {
            json::required("email", &R::email),
            json::required("role", &R::role),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainSpace>;
extern template struct vell::json::Codec<vell::BrainSpacesResponse>;
extern template struct vell::json::Codec<vell::BrainSpaceCreateRequest>;
extern template struct vell::json::Codec<vell::BrainSpaceMember>;
extern template struct vell::json::Codec<vell::BrainSpaceMemberAddRequest>;
