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

// How the service logs in to the user's server over SSH.
enum class SelfHostAuthMethod { password, sshKey };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::SelfHostAuthMethod> {
    static constexpr std::string_view name = "SelfHostAuthMethod";
    static constexpr std::array<std::pair<vell::SelfHostAuthMethod, std::string_view>, 2> values { {
        { vell::SelfHostAuthMethod::password, "password" },
        { vell::SelfHostAuthMethod::sshKey, "ssh_key" },
    } };
};

namespace vell {

// Body of POST /api/self-host/provision. Callers send only the credential of
// the chosen method; the SSH password is never printed.
struct SelfHostProvisionRequest {
    std::optional<std::string> hostname;
    std::string vpsIP;
    std::string sshUsername;
    SelfHostAuthMethod authMethod {};
    std::optional<std::string> sshPublicKey;
    std::optional<std::string> sshPassword;

    static auto jsonFields()
    {
        using R = SelfHostProvisionRequest;
        return json::FieldTable {
            json::optional("hostname", &R::hostname),
            json::required("vps_ip", &R::vpsIP),
            json::required("ssh_username", &R::sshUsername),
            json::required("auth_method", &R::authMethod),
            json::optional("ssh_public_key", &R::sshPublicKey),
            json::optional("ssh_password", &R::sshPassword).secret(),
        };
    }
};

// One step of a setup job. Identified by `id`.
struct SelfHostProvisionStep {
    std::string id;
    std::string label;
    std::string status;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &SelfHostProvisionStep::id),
            json::required("label", &SelfHostProvisionStep::label),
            json::required("status", &SelfHostProvisionStep::status),
        };
    }

    bool operator==(const SelfHostProvisionStep&) const = default;
};

// The service's report on a setup job; the status texts are its own words.
struct SelfHostProvisionResponse {
    std::string jobID;
    std::string status;
    std::optional<std::string> hostname;
    std::string vpsIP;
    std::vector<SelfHostProvisionStep> steps;
    std::string message;

    static auto jsonFields()
    {
        using R = SelfHostProvisionResponse;
        return json::FieldTable {
            json::required("job_id", &R::jobID),
            json::required("status", &R::status),
            json::optional("hostname", &R::hostname),
            json::required("vps_ip", &R::vpsIP),
            json::required("steps", &R::steps),
            json::required("message", &R::message),
        };
    }

    bool operator==(const SelfHostProvisionResponse&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::SelfHostProvisionRequest>;
extern template struct vell::json::Codec<vell::SelfHostProvisionStep>;
extern template struct vell::json::Codec<vell::SelfHostProvisionResponse>;
