#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/JSONValue.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// The tables and artifacts of one ownership group, each an open object kept
// whole (nulls included) and written back as it came.
struct SelfHostMigrationContractGroup {
    std::vector<std::map<std::string, JSONValue>> tables;
    std::vector<std::map<std::string, JSONValue>> artifacts;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("tables", &SelfHostMigrationContractGroup::tables),
            json::required("artifacts", &SelfHostMigrationContractGroup::artifacts),
        };
    }

    bool operator==(const SelfHostMigrationContractGroup&) const = default;
};

// How the service exports an account for a move to a server of the user's own,
// and which data each rule covers.
struct SelfHostMigrationContract {
    std::string schemaVersion;
    std::string archiveFormat;
    bool requiresSameAlembicHead = false;
    bool preserveUserIDs = false;
    std::string collisionPolicy;
    std::string secretPolicy;
    SelfHostMigrationContractGroup ownedExportable;
    SelfHostMigrationContractGroup reconnectRequired;
    SelfHostMigrationContractGroup serverLocal;
    SelfHostMigrationContractGroup excluded;

    static auto jsonFields()
    {
        using C = SelfHostMigrationContract;
        return json::FieldTable {
            json::required("schema_version", &C::schemaVersion),
            json::required("archive_format", &C::archiveFormat),
            json::required("requires_same_alembic_head", &C::requiresSameAlembicHead),
            json::required("preserve_user_ids", &C::preserveUserIDs),
            json::required("collision_policy", &C::collisionPolicy),
            json::required("secret_policy", &C::secretPolicy),
            json::required("owned_exportable", &C::ownedExportable),
            json::required("reconnect_required", &C::reconnectRequired),
            json::required("server_local", &C::serverLocal),
            json::required("excluded", &C::excluded),
        };
    }

    bool operator==(const SelfHostMigrationContract&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::SelfHostMigrationContractGroup>;
extern template struct vell::json::Codec<vell::SelfHostMigrationContract>;
