/*
 * Decides whether a desktop command may run: evaluate() tests the application first and the verb
 * last, and the first rule that matches gives the reason.
 */
#include "Agent/DesktopSafetyPolicy.h"

#include <QString>

namespace vell {

const std::set<std::string>& DesktopSafetyPolicy::defaultRefusedVerbs()
{
    static const std::set<std::string> verbs { "delete", "purchase", "pay", "charge", "keychain", "erase", "format" };
    return verbs;
}

std::optional<std::string> DesktopSafetyPolicy::refusalOfVerb(const std::string& verb) const
{
    // Lower case to match the set: "Delete" is looked up as "delete", while the reason keeps the
    // caller's spelling.
    const std::string lower = QString::fromStdString(verb).toLower().toStdString();
    if (refusedVerbs.count(lower))
        return "verb '" + verb + "' is not permitted";
    return std::nullopt;
}

DesktopDecision DesktopSafetyPolicy::evaluate(const DesktopCommandRequest& request) const
{
    // Without a bundle id both application checks are skipped and the verb alone decides.
    if (request.bundleId && *request.bundleId == ownBundleId)
        return DesktopDecision::refuse("own UI is excluded from actuation");
    if (request.bundleId && blockedBundleIds.count(*request.bundleId))
        return DesktopDecision::refuse("target app is blocked");
    if (auto refusal = refusalOfVerb(request.verb))
        return DesktopDecision::refuse(std::move(*refusal));
    return DesktopDecision::allow();
}

} // namespace vell
