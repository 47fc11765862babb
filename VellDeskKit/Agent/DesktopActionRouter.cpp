/*
 * Turns a tool name and its JSON arguments into an execution plan without touching the desktop.
 * plan() picks the branch by tool name, checks the arguments first and then asks the safety policy
 * about the verb, so a call with both problems is refused for its arguments. openPlan() further
 * decides whether a target is a URL or an application name. No application in front is considered
 * here; the plan knows only the verb.
 */
#include "Agent/DesktopActionRouter.h"

#include <cmath>
#include <limits>

namespace vell {

namespace {

const CompanionJSONValue* argument(const std::map<std::string, CompanionJSONValue>& arguments, const char* key)
{
    // The returned pointer refers into the map and is valid only as long as the entry is.
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &found->second;
}

const std::string* stringArgument(const std::map<std::string, CompanionJSONValue>& arguments, const char* key)
{
    const CompanionJSONValue* value = argument(arguments, key);
    // Only a JSON string counts; a number or another type gives null, just like a missing key, and
    // is not converted.
    return value ? std::get_if<std::string>(&value->storage()) : nullptr;
}

// A whole number, or a number with a fraction cut toward zero; nothing for
// anything else, and for a fraction beyond the range of 64-bit integers.
std::optional<std::int64_t> indexArgument(const std::map<std::string, CompanionJSONValue>& arguments)
{
    const CompanionJSONValue* value = argument(arguments, "index");
    if (!value)
        return std::nullopt;
    if (const auto* whole = std::get_if<std::int64_t>(&value->storage()))
        return *whole;
    if (const auto* fraction = std::get_if<double>(&value->storage())) {
        // 2.9 becomes 2 and -2.9 becomes -2.
        const double cut = std::trunc(*fraction);
        // 2^63 is the first double past the range; NaN fails both tests.
        constexpr double limit = 9223372036854775808.0;
        // The range is tested before the cast because converting a double that does not fit is
        // undefined behaviour. The lower bound is included since -2^63 itself fits.
        if (cut >= -limit && cut < limit)
            return static_cast<std::int64_t>(cut);
    }
    return std::nullopt;
}

} // namespace

const std::set<std::string>& DesktopActionRouter::defaultAllowedURLSchemes()
{
    static const std::set<std::string> schemes { "mailto", "http", "https" };
    return schemes;
}

std::optional<std::string> DesktopActionRouter::urlScheme(const QString& target)
{
    // Covers both no colon (-1) and a colon in first place (0), which leaves no scheme text.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    // Whole code points are tested, so a letter stored as a surrogate pair counts as one letter.
    const QList<uint> characters = target.left(colon).toUcs4();
    if (characters.isEmpty() || !QChar::isLetter(characters.front()))
        return std::nullopt;
    for (const uint c : characters) {
        if (!QChar::isLetterOrNumber(c) && c != U'+' && c != U'-' && c != U'.')
            return std::nullopt;
    }
    // The allowed set is in lower case, so "HTTPS" has to be lowered to match it.
    return target.left(colon).toLower().toStdString();
}

DesktopExecutionPlan DesktopActionRouter::plan(
    const std::string& tool, const std::map<std::string, CompanionJSONValue>& arguments) const
{
    if (tool == "desktop_open")
        return openPlan(arguments);
    if (tool == "desktop_type") {
        const std::string* text = stringArgument(arguments, "text");
        if (!text || text->empty())
            return DesktopExecutionPlan::refuse("missing text to type");
        if (auto refusal = safety.refusalOfVerb("type"))
            return DesktopExecutionPlan::refuse(std::move(*refusal));
        return DesktopExecutionPlan::typeText(*text);
    }
    if (tool == "desktop_click") {
        const auto index = indexArgument(arguments);
        if (!index)
            return DesktopExecutionPlan::refuse("missing element index");
        if (auto refusal = safety.refusalOfVerb("click"))
            return DesktopExecutionPlan::refuse(std::move(*refusal));
        return DesktopExecutionPlan::click(*index);
    }
    if (tool == "desktop_snapshot") {
        if (auto refusal = safety.refusalOfVerb("snapshot"))
            return DesktopExecutionPlan::refuse(std::move(*refusal));
        return DesktopExecutionPlan::snapshot();
    }
    return DesktopExecutionPlan::refuse("unknown desktop tool '" + tool + "'");
}

DesktopExecutionPlan DesktopActionRouter::openPlan(const std::map<std::string, CompanionJSONValue>& arguments) const
{
    const std::string* raw = stringArgument(arguments, "target");
    const QString target = raw ? QString::fromStdString(*raw).trimmed() : QString();
    if (target.isEmpty())
        return DesktopExecutionPlan::refuse("missing open target");
    // Whatever reads as a scheme is treated as a URL and never falls back to an application name:
    // "Notes:work" is refused for scheme "notes" under the default set. "My App: x" has a space
    // before its colon, so it has no scheme and is taken as a name.
    if (const auto scheme = urlScheme(target)) {
        if (!allowedURLSchemes.count(*scheme))
            return DesktopExecutionPlan::refuse("URL scheme '" + *scheme + "' is not permitted");
        // Strict parsing rejects malformed input that QUrl's tolerant mode would try to repair.
        const QUrl url(target, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            return DesktopExecutionPlan::refuse("malformed URL");
        if (auto refusal = safety.refusalOfVerb("open"))
            return DesktopExecutionPlan::refuse(std::move(*refusal));
        return DesktopExecutionPlan::openURL(url);
    }
    if (auto refusal = safety.refusalOfVerb("open"))
        return DesktopExecutionPlan::refuse(std::move(*refusal));
    return DesktopExecutionPlan::openApp(target.toStdString());
}

} // namespace vell
