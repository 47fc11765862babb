#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/CompanionJSONValue.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

// The device's heartbeat at the start of every poll cycle. The first one goes
// out without a device id.
struct DeviceHeartbeatRequest {
    std::string platform;
    std::optional<std::string> name;
    std::optional<std::string> deviceId;

    static auto jsonFields()
    {
        using R = DeviceHeartbeatRequest;
        return json::FieldTable {
            json::required("platform", &R::platform),
            json::optional("name", &R::name),
            json::optional("device_id", &R::deviceId),
        };
    }
};

struct DeviceHeartbeatResponse {
    std::string deviceId;
    bool online = false;

    bool operator==(const DeviceHeartbeatResponse&) const = default;

    static auto jsonFields()
    {
        using R = DeviceHeartbeatResponse;
        return json::FieldTable {
            json::required("device_id", &R::deviceId),
            json::required("online", &R::online),
        };
    }
};

// One desktop action queued for this device. The result goes to the chat's
// action when chatId is present, else to the agent run's when both agentId
// and agentRunId are.
struct DesktopActionItem {
    std::string actionId;
    std::optional<std::string> chatId;
    std::optional<std::string> agentId;
    std::optional<std::string> agentRunId;
    std::string tool;
    std::map<std::string, CompanionJSONValue> args;
    std::string preview;

    bool operator==(const DesktopActionItem&) const = default;

    static auto jsonFields()
    {
        using R = DesktopActionItem;
        return json::FieldTable {
            json::required("action_id", &R::actionId),
            json::optional("chat_id", &R::chatId),
            json::optional("agent_id", &R::agentId),
            json::optional("agent_run_id", &R::agentRunId),
            json::required("tool", &R::tool),
            json::required("args", &R::args),
            json::required("preview", &R::preview),
        };
    }
};

// The actions queued for this device, in the service's order. Decodes all or
// nothing: one malformed item fails the whole reply.
struct DesktopActionQueue {
    std::vector<DesktopActionItem> actions;

    bool operator==(const DesktopActionQueue&) const = default;

    static auto jsonFields()
    {
        using R = DesktopActionQueue;
        return json::FieldTable { json::required("actions", &R::actions) };
    }
};

enum class DesktopResultStatus { executed, failed, refused };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<DesktopResultStatus> {
    static constexpr std::array<std::pair<DesktopResultStatus, std::string_view>, 3> values { {
        { DesktopResultStatus::executed, "executed" },
        { DesktopResultStatus::failed, "failed" },
        { DesktopResultStatus::refused, "refused" },
    } };
};

} // namespace vell::json

namespace vell {

// The outcome of one desktop action, sent back: a refusal or failure carries
// its reason under "reason", a snapshot action the snapshot under "snapshot".
struct DesktopResultRequest {
    std::string deviceId;
    DesktopResultStatus status = DesktopResultStatus::executed;
    std::optional<std::map<std::string, CompanionJSONValue>> payload;

    static auto jsonFields()
    {
        using R = DesktopResultRequest;
        return json::FieldTable {
            json::required("device_id", &R::deviceId),
            json::required("status", &R::status),
            json::optional("payload", &R::payload),
        };
    }
};

struct DesktopResultResponse {
    std::string actionId;
    std::string status; // any text, not limited to DesktopResultStatus
    std::optional<std::string> runStatus;

    bool operator==(const DesktopResultResponse&) const = default;

    static auto jsonFields()
    {
        using R = DesktopResultResponse;
        return json::FieldTable {
            json::required("action_id", &R::actionId),
            json::required("status", &R::status),
            json::optional("run_status", &R::runStatus),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::DeviceHeartbeatRequest>;
extern template struct vell::json::Codec<vell::DeviceHeartbeatResponse>;
extern template struct vell::json::Codec<vell::DesktopActionItem>;
extern template struct vell::json::Codec<vell::DesktopActionQueue>;
extern template struct vell::json::Codec<vell::DesktopResultRequest>;
extern template struct vell::json::Codec<vell::DesktopResultResponse>;
