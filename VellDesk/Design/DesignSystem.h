#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <array>
#include <optional>

class QPalette;
class QWidget;

namespace vell {

class Defaults;

// The accent colour the user picked ("vellAccentChoice").
enum class AccentChoice { system, amber, blue, green, violet, rose, graphite };
// The light or dark look the user picked ("vellAppearanceMode").
enum class AppearanceMode { system, light, dark };
enum class ColorScheme { light, dark };

// The shared looks of every screen: fonts, colours, the accent and the
// appearance, and the one cached date formatter.
namespace design {

inline constexpr const char* kAccentChoiceKey = "vellAccentChoice";
inline constexpr const char* kAppearanceModeKey = "vellAppearanceMode";

inline constexpr std::array<AccentChoice, 7> allAccentChoices { AccentChoice::system, AccentChoice::amber,
    AccentChoice::blue, AccentChoice::green, AccentChoice::violet, AccentChoice::rose, AccentChoice::graphite };

QString rawValue(AccentChoice choice);
// Exactly one of the seven raw values (case-sensitive), else none.
std::optional<AccentChoice> accentFromRawValue(const QString& raw);
// The choice's colour for a light or a dark look; `system` is the palette's highlight.
QColor accentColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The colour drawn in the choice's swatch (the same colours).
QColor swatchColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The tint windows get: none for `system`.
std::optional<QColor> tint(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The stored choice; amber when absent or unknown.
AccentChoice currentAccent(const Defaults& defaults);

QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceFromRawValue(const QString& raw);
// None follows the system.
std::optional<ColorScheme> colorScheme(AppearanceMode mode);
// The stored mode; system when absent or unknown.
AppearanceMode currentAppearance(const Defaults& defaults);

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
// The destructive red of the look in effect.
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

// The tones a text takes from the design tokens.
enum class TextTone { primary, secondary, tertiary, accent, destructive };
// The tone's colour in the application's theme palette (never a widget's own
// palette, which a style sheet may have changed).
QColor themeColor(TextTone tone);
// Colours the widget's text in the tone, and again whenever the theme changes
// (light and dark alike). Replaces the widget's style sheet.
void setTextTone(QWidget* widget, TextTone tone);

// "&" doubled, so a menu or button label shows service or user text as written.
QString escapeMnemonic(const QString& text);

} // namespace design

} // namespace vell
