/*
 * Carries a server's description of its build, deployment and policies between JSON and C++. The
 * codec fills the members through the table in jsonFields(), where only the commit id may be
 * missing. Equality then tells whether two descriptions match in full.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/DeploymentMode.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// What a server says about itself. The three addresses are kept as text,
// neither parsed nor checked.
struct SystemInfo {
    std::string appName;
    // The braces give it a definite value before decoding; without them a default-built object
    // would hold an indeterminate one.
    DeploymentMode deploymentMode {};
    std::string publicBaseURL;
    std::string cloudBaseURL;
    std::string mcpURL;
    // No value and an empty string are distinct states, and operator== treats them as different.
    std::optional<std::string> gitSHA;
    bool gitDirty = false;
    std::string audioRetentionPolicy;
    bool selfHostingAvailable = false;

    static auto jsonFields()
    {
        using S = SystemInfo;
        return json::FieldTable {
            json::required("app_name", &S::appName),
            json::required("deployment_mode", &S::deploymentMode),
            json::required("public_base_url", &S::publicBaseURL),
            json::required("cloud_base_url", &S::cloudBaseURL),
            json::required("mcp_url", &S::mcpURL),
            json::optional("git_sha", &S::gitSHA),
            json::required("git_dirty", &S::gitDirty),
            json::required("audio_retention_policy", &S::audioRetentionPolicy),
            json::required("self_hosting_available", &S::selfHostingAvailable),
        };
    }

    // Texts are compared exactly, so an address with a trailing slash differs from the same one
    // without it.
    bool operator==(const SystemInfo&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::SystemInfo>;
