#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <array>
#include <optional>

class QPalette;

namespace vell {

class Defaults;

// The accent colour the user picked ("vellAccentChoice").
enum class MacAccentChoice { system, amber, blue, green, violet, rose, graphite };
// The light or dark look the user picked ("vellAppearanceMode").
enum class MacAppearanceMode { system, light, dark };
enum class ColorScheme { light, dark };

// The shared looks of every screen: fonts, colours, the accent and the
// appearance, and the one cached date formatter.
namespace design {

inline constexpr const char* kAccentChoiceKey = "vellAccentChoice";
inline constexpr const char* kAppearanceModeKey = "vellAppearanceMode";

inline constexpr std::array<MacAccentChoice, 7> allAccentChoices { MacAccentChoice::system, MacAccentChoice::amber,
    MacAccentChoice::blue, MacAccentChoice::green, MacAccentChoice::violet, MacAccentChoice::rose,
    MacAccentChoice::graphite };

QString rawValue(MacAccentChoice choice);
// Exactly one of the seven raw values (case-sensitive), else none.
std::optional<MacAccentChoice> accentFromRawValue(const QString& raw);
// The choice's colour for a light or a dark look; `system` is the palette's highlight.
QColor accentColor(MacAccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The colour drawn in the choice's swatch (the same colours).
QColor swatchColor(MacAccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The tint windows get: none for `system`.
std::optional<QColor> tint(MacAccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The stored choice; amber when absent or unknown.
MacAccentChoice currentAccent(const Defaults& defaults);

QString rawValue(MacAppearanceMode mode);
std::optional<MacAppearanceMode> appearanceFromRawValue(const QString& raw);
// None follows the system.
std::optional<ColorScheme> colorScheme(MacAppearanceMode mode);
// The stored mode; system when absent or unknown.
MacAppearanceMode currentAppearance(const Defaults& defaults);

// Fonts: the system font family at these sizes and weights.
QFont largeTitle();
QFont title();
QFont title2();
QFont title3();
QFont headline();
QFont subheadline();
QFont input();
QFont body();
QFont callout();
QFont bodyLarge();
QFont label();
QFont captionStrong();
QFont caption();
QFont mono();
QFont monoLarge();

// Colours, from the palette in effect.
QColor textPrimary(const QPalette& palette);
QColor textSecondary(const QPalette& palette);
QColor textTertiary(const QPalette& palette);
QColor surface(const QPalette& palette);
QColor surfaceHover(const QPalette& palette);
QColor border(const QPalette& palette);
QColor red();
// The accent in effect: the appearance controller puts the stored choice into
// the palette's highlight (left alone for `system`).
QColor accent(const QPalette& palette);
ColorScheme schemeOf(const QPalette& palette);

enum class DateStyle { none = 0, shortStyle = 1, medium = 2, longStyle = 3, full = 4 };
// The date's text in `language`; one formatter per (locale, date style, time
// style), made once and shared by every thread.
QString formatDate(const QDateTime& date, DateStyle dateStyle, DateStyle timeStyle, SupportedLanguage language);
// How many formatters the cache holds (for tests).
int formatterCacheSize();

// "&" doubled, so a menu or button label shows service or user text as written.
QString escapeMnemonic(const QString& text);

} // namespace design

} // namespace vell
