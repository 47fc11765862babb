/*
 * Defines the deployment modes of a server and the snake_case words that stand for them in JSON.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <string_view>
#include <utility>

namespace vell {

// Where a server of the service runs.
enum class DeploymentMode { vellCloud, selfHost, provisioning };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::DeploymentMode> {
    static constexpr std::string_view name = "DeploymentMode";
    // A new mode needs a row here and a larger count.
    static constexpr std::array<std::pair<vell::DeploymentMode, std::string_view>, 3> values { {
        { vell::DeploymentMode::vellCloud, "vell_cloud" },
        { vell::DeploymentMode::selfHost, "self_host" },
        { vell::DeploymentMode::provisioning, "provisioning" },
    } };
};
