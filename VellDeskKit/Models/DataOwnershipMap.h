/*
 * Describes, entry by entry, what becomes of an account's data when it moves to a self-run server.
 * A map holds two lists of the same entry type, one for tables and one for artifacts, and an entry
 * carries its class, a reason and two flags. The class is written as a snake_case word from the
 * string table, while the field tables tie members to JSON keys.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vell {

// How one table or artifact of the user's data fares in a move to a server of
// the user's own.
enum class OwnershipClassification {
    ownedExportable,
    selfHostLocal,
    hostedControlPlane,
    reconnectRequired,
    excludedWithReason,
};

} // namespace vell

template <> struct vell::json::EnumStrings<vell::OwnershipClassification> {
    static constexpr std::string_view name = "OwnershipClassification";
    // The explicit length of 5 has to grow with the enum. A length raised without a new row would
    // leave a last pair holding the first class and an empty word.
    static constexpr std::array<std::pair<vell::OwnershipClassification, std::string_view>, 5> values { {
        { vell::OwnershipClassification::ownedExportable, "owned_exportable" },
        { vell::OwnershipClassification::selfHostLocal, "self_host_local" },
        { vell::OwnershipClassification::hostedControlPlane, "hosted_control_plane" },
        { vell::OwnershipClassification::reconnectRequired, "reconnect_required" },
        { vell::OwnershipClassification::excludedWithReason, "excluded_with_reason" },
    } };
};

namespace vell {

// One table or artifact of the user's data. Identified by `name`.
struct OwnershipEntry {
    std::string name;
    std::optional<std::string> table;
    // Value-initialised to zero, which is ownedExportable, so an entry built in code has that
    // class until another is set.
    OwnershipClassification classification {};
    std::string reason;
    bool containsUserContent = false;
    // Held separately from the reconnectRequired class; setting one does not set the other.
    bool requiresReconnect = false;
    std::optional<std::string> pathHint;

    static auto jsonFields()
    {
        using E = OwnershipEntry;
        return json::FieldTable {
            json::required("name", &E::name),
            json::optional("table", &E::table),
            json::required("classification", &E::classification),
            json::required("reason", &E::reason),
            json::required("contains_user_content", &E::containsUserContent),
            json::required("requires_reconnect", &E::requiresReconnect),
            json::optional("path_hint", &E::pathHint),
        };
    }

    bool operator==(const OwnershipEntry&) const = default;
};

// Which of one account's data the answering server holds, by ownership class.
struct DataOwnershipMap {
    std::string audioRetentionPolicy;
    std::vector<OwnershipEntry> tables;
    std::vector<OwnershipEntry> artifacts;

    static auto jsonFields()
    {
        using M = DataOwnershipMap;
        return json::FieldTable {
            json::required("audio_retention_policy", &M::audioRetentionPolicy),
            json::required("tables", &M::tables),
            json::required("artifacts", &M::artifacts),
        };
    }

    // Order counts: the same entries listed in another order compare unequal.
    bool operator==(const DataOwnershipMap&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::OwnershipEntry>;
extern template struct vell::json::Codec<vell::DataOwnershipMap>;
