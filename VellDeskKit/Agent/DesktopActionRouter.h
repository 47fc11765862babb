#pragma once

#include "Agent/DesktopSafetyPolicy.h"
#include "Models/CompanionJSONValue.h"

#include <QUrl>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vell {

// What one queued tool call comes down to.
struct DesktopExecutionPlan {
    enum class Kind { openURL, openApp, typeText, click, refuse, snapshot };

    Kind kind = Kind::refuse;
    QUrl url; // openURL
    std::string text; // openApp: the name; typeText: the text; refuse: the reason
    std::int64_t index = 0; // click

    static DesktopExecutionPlan openURL(QUrl url) { return { Kind::openURL, std::move(url), {}, 0 }; }
    static DesktopExecutionPlan openApp(std::string name) { return { Kind::openApp, {}, std::move(name), 0 }; }
    static DesktopExecutionPlan typeText(std::string text) { return { Kind::typeText, {}, std::move(text), 0 }; }
    static DesktopExecutionPlan click(std::int64_t index) { return { Kind::click, {}, {}, index }; }
    static DesktopExecutionPlan refuse(std::string reason) { return { Kind::refuse, {}, std::move(reason), 0 }; }
    static DesktopExecutionPlan snapshot() { return { Kind::snapshot, {}, {}, 0 }; }

    bool operator==(const DesktopExecutionPlan&) const = default;
};

// Turns the service's desktop tool calls ("desktop_snapshot", "desktop_click",
// "desktop_type", "desktop_open") into plans; every problem is a refusal.
struct DesktopActionRouter {
    DesktopSafetyPolicy safety;
    std::set<std::string> allowedURLSchemes; // lower case

    static const std::set<std::string>& defaultAllowedURLSchemes();

    DesktopExecutionPlan plan(
        const std::string& tool, const std::map<std::string, CompanionJSONValue>& arguments) const;

    // The scheme of a target: the text before its first colon, lower-cased,
    // when it starts with a letter and holds only letters, digits, "+", "-"
    // and "." (in the Unicode sense).
    static std::optional<std::string> urlScheme(const QString& target);

private:
    DesktopExecutionPlan openPlan(const std::map<std::string, CompanionJSONValue>& arguments) const;
};

} // namespace vell
