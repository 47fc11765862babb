/*
 * Converts the accent and appearance choices to their stored names and back. Both accent
 * directions use one table, and the appearance parser compares against rawValue(mode), so each
 * spelling is written once. Parsing an unknown name gives none, leaving the fallback to the
 * caller.
 */
#include "Core/AppearanceChoice.h"

namespace vell::design {

namespace {
struct AccentName {
    AccentChoice choice;
    const char* raw;
};
// An accent without a row here would be written as "amber" and so read back as a different choice.
constexpr AccentName kAccentNames[] = {
    { AccentChoice::system, "system" },
    { AccentChoice::amber, "amber" },
    { AccentChoice::blue, "blue" },
    { AccentChoice::green, "green" },
    { AccentChoice::violet, "violet" },
    { AccentChoice::rose, "rose" },
    { AccentChoice::graphite, "graphite" },
};
} // namespace

QString rawValue(AccentChoice choice)
{
    for (const auto& entry : kAccentNames) {
        if (entry.choice == choice)
            return QString::fromLatin1(entry.raw);
    }
    return QStringLiteral("amber");
}

std::optional<AccentChoice> accentFromRawValue(const QString& raw)
{
    for (const auto& entry : kAccentNames) {
        if (raw == QLatin1String(entry.raw))
            return entry.choice;
    }
    return std::nullopt;
}

QString rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    case AppearanceMode::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<AppearanceMode> appearanceFromRawValue(const QString& raw)
{
    // A mode left out of this list could be written but not read back.
    for (auto mode : { AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark }) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace vell::design
