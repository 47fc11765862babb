#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// An outside MCP server connected as a source. Identified by `id`. The access
// token itself never comes back: `hasToken` says whether the service holds
// one. Every text is kept as sent; timestamps stay text.
struct McpIngestionConnection {
    std::string id;
    std::string serverLabel;
    std::string serverUrl;
    std::string transport;
    std::string authType;
    bool hasToken = false;
    std::optional<std::vector<std::string>> allowedTools;
    std::string privacyLevel;
    std::int64_t syncIntervalMinutes = 0;
    std::string status;
    bool enabled = false;
    std::optional<std::string> lastSyncAt;
    std::optional<std::string> lastError;
    std::string createdAt;

    static auto jsonFields()
    {
        using C = McpIngestionConnection;
        return json::FieldTable {
            json::required("id", &C::id),
            json::required("server_label", &C::serverLabel),
            json::required("server_url", &C::serverUrl),
            json::required("transport", &C::transport),
            json::required("auth_type", &C::authType),
            json::required("has_token", &C::hasToken),
            json::optional("allowed_tools", &C::allowedTools),
            json::required("privacy_level", &C::privacyLevel),
            json::required("sync_interval_minutes", &C::syncIntervalMinutes),
            json::required("status", &C::status),
            json::required("enabled", &C::enabled),
            json::optional("last_sync_at", &C::lastSyncAt),
            json::optional("last_error", &C::lastError),
            json::required("created_at", &C::createdAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::McpIngestionConnection>;
