#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>

namespace vell {

// A verb the agent would carry out, and the application it would act on.
struct DesktopCommandRequest {
    std::string verb;
    std::optional<std::string> bundleId;

    bool operator==(const DesktopCommandRequest&) const = default;
};

struct DesktopDecision {
    // Empty: allowed; otherwise the reason of the refusal.
    std::optional<std::string> refusal;

    static DesktopDecision allow() { return {}; }
    static DesktopDecision refuse(std::string reason) { return { std::move(reason) }; }
    bool isAllowed() const { return !refusal.has_value(); }

    bool operator==(const DesktopDecision&) const = default;
};

// Which verbs may be carried out on which application: never on our own
// window, never on a blocked application, never a refused verb.
struct DesktopSafetyPolicy {
    std::string ownBundleId;
    std::set<std::string> blockedBundleIds;
    std::set<std::string> refusedVerbs; // lower case

    static const std::set<std::string>& defaultRefusedVerbs();

    DesktopDecision evaluate(const DesktopCommandRequest& request) const;
    // The refusal of a verb alone (no application), as evaluate() gives it.
    std::optional<std::string> refusalOfVerb(const std::string& verb) const;
};

} // namespace vell
