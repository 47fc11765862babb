#pragma once

#include "Core/AppearanceChoice.h"
#include "Foundation/Text/SupportedLanguage.h"
#include "UI/StyleRole.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <array>
#include <optional>

class QFontMetrics;
class QPainter;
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

// Spacing tokens, in device-independent pixels: the gaps a layout keeps
// between its items (setSpacing) and the margins it keeps around them
// (setContentsMargins). Every gap and margin of the screens is one of these,
// or a sum of two where a screen needs a step between them.
namespace space {
inline constexpr int hairline = 1; // rows that touch, with only a rule between
inline constexpr int xxs = 2; // a text and its own second line
inline constexpr int xs = 4; // the parts of one item: a symbol and its label, a title and its caption
inline constexpr int sm = 6; // chips and small buttons side by side
inline constexpr int s = 8; // controls in one row; the common gap
inline constexpr int ms = 10; // a badge's or a small card's padding
inline constexpr int m = 12; // the groups of one card or section
inline constexpr int ml = 14; // a compact card's padding
inline constexpr int l = 16; // between the sections of a page; a header's or a card's padding
inline constexpr int lx = 20; // a dialog's padding
inline constexpr int xl = 24; // a page's margins
inline constexpr int xxl = 32; // a wide page's side margins
inline constexpr int xxxl = 48; // the margins of a page's centred column
inline constexpr int page = 64; // the margins of an empty state in a wide column
} // namespace space

// Text styles: the font of a text by its role, in the system font family
// (the page titles in the one serif face, the figures in the fixed one). A
// widget names its style with setTextStyle (and its colour with
// setTextTone); the application style sheet gives each style its font, and
// so does the call itself, so that a text measured before the sheet
// polishes it measures the same, and the widgets inside it take the font
// too. Painters set a style's font with applyTextStyle and
// measure with textStyleFont; nothing else sets a font.
enum class TextStyle {
    largeTitle, // 32 pt bold serif: a window's one big title (sign-in, onboarding)
    heroTitle, // 32 pt bold: a greeting's big title in the interface face (the welcome page)
    title, // 26 pt semibold serif: a large title (a recording's, a settings page's)
    title2, // 22 pt semibold serif: a page's title (a list, an item, a dialog page)
    title3, // 18 pt semibold: a card's or dialog's title
    display, // 22 pt: a short answer read at a glance
    headline, // 15 pt semibold: a row's or section's leading text
    subheadline, // 13 pt semibold: section titles inside a page; buttons
    input, // 15 pt: what the user types into a text field
    body, // 14 pt: running text
    callout, // 13 pt: secondary running text, rows' details
    calloutStrong, // 13 pt medium: a row's leading text above its explanation
    bodyLarge, // 15 pt: long reading texts (summaries, transcripts)
    placeholder, // 15 pt italic: what stands in a reading text's place until it comes
    label, // 12 pt medium: form labels, badges
    prompt, // 12 pt medium capitals, letter-spaced 0.8: a question above a choice
    footnote, // 12 pt: a hint under a choice
    captionStrong, // 11 pt medium: small emphasised notes, chips
    caption, // 11 pt: footnotes, dates, counts
    overline, // 11 pt medium capitals, letter-spaced: a label above a group (section headers, steps)
    tag, // 9 pt semibold: the words of a small capsule tag (the pill's badge)
    monoTag, // 9 pt semibold fixed, letter-spaced: a dictionary entry's kind
    mono, // 13 pt fixed: timestamps, codes
    monoLarge, // 15 pt medium fixed: a running or final duration
};
inline constexpr std::array<TextStyle, 24> allTextStyles { TextStyle::largeTitle, TextStyle::heroTitle,
    TextStyle::title, TextStyle::title2, TextStyle::title3, TextStyle::display, TextStyle::headline,
    TextStyle::subheadline, TextStyle::input, TextStyle::body, TextStyle::callout, TextStyle::calloutStrong,
    TextStyle::bodyLarge, TextStyle::placeholder, TextStyle::label, TextStyle::prompt, TextStyle::footnote,
    TextStyle::captionStrong, TextStyle::caption, TextStyle::overline, TextStyle::tag, TextStyle::monoTag,
    TextStyle::mono, TextStyle::monoLarge };
// The dynamic property the application style sheet reads a text's style from.
inline constexpr const char* kTextStyleProperty = ui::kTextStyleProperty;
// The type of buttons, fields, menus and toggles that name no style of their own.
inline constexpr TextStyle controlTextStyle = TextStyle::body;
// The type of compact controls: the segments of a filter that stands alone
// in a narrow column.
inline constexpr TextStyle compactControlTextStyle = TextStyle::caption;
// The one height of a push button, a field or a menu button whose text has
// these metrics: its line and a gap above and below.
int controlHeight(const QFontMetrics& metrics);
// The side of a symbol that stands beside a text in the style: its em.
int symbolSize(TextStyle style);
// The style's name in the style sheet ("captionStrong").
QString textStyleName(TextStyle style);
QFont textStyleFont(TextStyle style);
// The style sheet's rule for the style's font ("font-family: ...; font-size: 13pt; ...").
QString textStyleDeclarations(TextStyle style);
void setTextStyle(QWidget* widget, TextStyle style);
// The painter draws its next texts in the style's font.
void applyTextStyle(QPainter* painter, TextStyle style);

// The styles' fonts, one function each.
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
// The tray's idle glyph on a panel of `panel`'s scheme: each well above
// 4.5:1 against the panels desktops draw in that scheme.
QColor trayGlyph(ColorScheme panel);
QColor orange();
QColor deepOrange(); // orange text on a light look
QColor yellow();
QColor gray();
QColor blue();
QColor purple();
QColor signalRed(); // indicators on dark overlays
// The red of the dark look, for a warning drawn on a fill that is dark in
// either look (a permission banner), where signalRed() stays under 4.5:1.
QColor darkLookRed();
QColor overlayFill(); // the dark overlays' fill
QColor shadow(); // the soft shadow under floating banners
QColor iconShadow(); // the faint shadow under the application's icon (black at 10 %)
// The application's icon, `side` pixels square at the screen's pixel ratio:
// the running application's icon where one is set, else the bundled drawing.
QPixmap applicationIcon(int side);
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

// The tones a text takes from the design tokens, by what the text says:
enum class TextTone {
    primary, // the text a screen is about
    secondary, // details, hints, explanations
    tertiary, // the least: section labels, timestamps, placeholders
    accent, // texts and symbols that act or belong to the user's choices
    destructive, // errors and destructive actions
    positive, // a finished action ("Copied")
    granted, // a granted permission or a linked account
    warning, // a step that needs the user (orange)
    caution, // a degraded state (yellow)
    signal, // a failure that must stand out on any fill
    onAccent, // texts and symbols on the accent or another strong fill
    onAccentMuted, // the second line on a strong fill
    onAccentFaint, // the least on a strong fill
};
// The dynamic property the application style sheet reads a text's tone from.
inline constexpr const char* kTextToneProperty = "vellTone";
// The tone's name in the style sheet ("secondary").
QString toneName(TextTone tone);
// The tone's colour in `palette`.
QColor toneColor(TextTone tone, const QPalette& palette);
// Colours the widget's text (and the symbols it draws in its text colour) in
// the tone, and again whenever the theme changes (light and dark alike): the
// style sheet's rule for the tone, which the call also applies at once, so
// that the widget shows it before the sheet polishes it.
void setTextTone(QWidget* widget, TextTone tone);

// "&" doubled, so a menu or button label shows service or user text as written.
QString escapeMnemonic(const QString& text);

} // namespace design

} // namespace vell
