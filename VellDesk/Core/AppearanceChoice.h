#pragma once

#include <QString>
#include <optional>

namespace vell {

// The accent colour the user picked ("vellAccentChoice").
enum class AccentChoice { system, amber, blue, green, violet, rose, graphite };
// The light or dark look the user picked ("vellAppearanceMode").
enum class AppearanceMode { system, light, dark };

// The stored names of the two choices; the settings keep them, the design
// tokens give them their colours.
namespace design {

QString rawValue(AccentChoice choice);
// Exactly one of the seven raw values (case-sensitive), else none.
std::optional<AccentChoice> accentFromRawValue(const QString& raw);

QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceFromRawValue(const QString& raw);

} // namespace design

} // namespace vell
