#pragma once

#include "Core/AppearanceChoice.h"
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

class AppSettings;

enum class ColorScheme { light, dark };

// The shared looks of every screen: fonts, colours, the accent and the
// appearance, and the one cached date formatter.
namespace design {

inline constexpr std::array<AccentChoice, 7> allAccentChoices { AccentChoice::system, AccentChoice::amber,
    AccentChoice::blue, AccentChoice::green, AccentChoice::violet, AccentChoice::rose, AccentChoice::graphite };

// The choice's colour for a light or a dark look; `system` is the palette's highlight.
QColor accentColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The colour drawn in the choice's swatch (the same colours).
QColor swatchColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The tint windows get: none for `system`.
std::optional<QColor> tint(AccentChoice choice, ColorScheme scheme, const QPalette& palette);
// The stored choice; amber when absent or unknown.
AccentChoice currentAccent(const AppSettings& settings);
// The choice the appearance controller last applied to the application
// (amber before it first does), for drawing code that has no settings of its own.
AccentChoice accentInEffect();
void setAccentInEffect(AccentChoice choice);

// None follows the system.
std::optional<ColorScheme> colorScheme(AppearanceMode mode);
// The stored mode; system when absent or unknown.
AppearanceMode currentAppearance(const AppSettings& settings);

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
// The destructive red of the light or the dark look.
QColor red(ColorScheme scheme);
// The accent in effect: the appearance controller puts the stored choice into
// the palette's highlight (left alone for `system`).
QColor accent(const QPalette& palette);
ColorScheme schemeOf(const QPalette& palette);
// One of the design's colours at the opacity (0 to 1): the faint fills of
// tiles, selections and edges that painted widgets draw.
QColor wash(QColor color, double opacity);

// Fixed hues, the same in the light and the dark look: status dots, symbols
// and the dark overlays that float over any window.
QColor onAccent(); // text and symbols on the accent or another strong fill
// Text and symbols on `fill`: white where it keeps 4.5:1, else near-black
// (the dark look's bright accents).
QColor onAccent(const QColor& fill);
// Words in a status colour that keep 4.5:1 on the window and the cards of
// `scheme`: a success line, a work-in-progress word.
QColor successText(ColorScheme scheme);
QColor warningText(ColorScheme scheme);
// The same in the look in effect (the application's palette).
QColor successText();
QColor warningText();
QColor green();
QColor grantGreen(); // a granted permission's check
QColor orange();
QColor deepOrange(); // orange text on a light look
QColor yellow();
QColor gray();
QColor blue();
QColor purple();
QColor signalRed(); // indicators on dark overlays
QColor overlayFill(); // the dark overlays' fill
QColor shadow(); // the soft shadow under floating banners
QColor libraryErrorFill(); // the library's inline error banner
// White at the opacity (0-255): texts, symbols and strokes on the dark overlays.
QColor onOverlay(int alpha);
// Black at the opacity (0-255): fills that darken whatever lies under them.
QColor ink(int alpha);
// Mid grey at the opacity (0-255): fills and edges that read on light and dark alike.
QColor neutral(int alpha);

enum class DateStyle { none = 0, shortStyle = 1, medium = 2, longStyle = 3, full = 4 };
// The date's text in `language`; one formatter per (locale, date style, time
// style), made once and shared by every thread.
QString formatDate(const QDateTime& date, DateStyle dateStyle, DateStyle timeStyle, SupportedLanguage language);
// How many formatters the cache holds (for tests).
int formatterCacheSize();

// The tones a text takes from the design tokens.
enum class TextTone { primary, secondary, tertiary, accent, destructive };
// The dynamic property the application style sheet reads a text's tone from.
inline constexpr const char* kTextToneProperty = "vellTone";
// The tone's name in the style sheet ("secondary").
QString toneName(TextTone tone);
// Colours the widget's text in the tone, and again whenever the theme changes
// (light and dark alike).
void setTextTone(QWidget* widget, TextTone tone);

// "&" doubled, so a menu or button label shows service or user text as written.
QString escapeMnemonic(const QString& text);

} // namespace design

} // namespace vell
