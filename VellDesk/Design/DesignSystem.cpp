/*
 * Turns the application's design choices into Qt values: accents and tones into colours, text
 * styles into fonts and style-sheet declarations, dates into localized text. Accents and text
 * styles come from constant tables searched by their enum value. Most text and surface colours
 * derive from a palette the caller passes, while a few overloads read the application's palette
 * instead. Widgets get their font or palette directly and also a property for the application
 * style sheet to match. The accent in effect is an atomic, and the date patterns sit in a cache
 * behind a mutex.
 */
#include "Design/DesignSystem.h"

#include "Core/AppSettings.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace vell::design {

namespace {
// One accent in both looks, as 0xAARRGGBB. The zeros in the system row are never used as colours,
// since accentColor takes the palette's highlight for that choice.
struct AccentPair {
    AccentChoice choice;
    QRgb light;
    QRgb dark;
};
// Fixed colours for the light and the dark look. Each is text as well as a
// fill (links, ghost buttons, white labels on primary buttons), so each keeps
// at least 4.5:1 against the window, the cards and white in its look: the
// light ones are the hue's darker shade, the dark ones its lighter.
constexpr AccentPair kAccents[] = {
    { AccentChoice::system, 0, 0 },
    { AccentChoice::amber, 0xFF9C5808, 0xFFFF9F0A },
    { AccentChoice::blue, 0xFF0065D3, 0xFF2491FF },
    { AccentChoice::green, 0xFF1D7832, 0xFF32D74B },
    { AccentChoice::violet, 0xFF8E44AD, 0xFFC467F3 },
    { AccentChoice::rose, 0xFFCA1D52, 0xFFFF4E71 },
    { AccentChoice::graphite, 0xFF68686D, 0xFF98989D },
};

// The three faces of the text styles: the system's interface font, the one
// serif face every page title shares, and the fixed face of figures and codes.
enum class Face { sans, serif, mono };

// Starts from the platform's general or fixed font, so size, slant and weight are set last and
// replace whatever the platform font carried.
QFont systemFont(int pointSize, QFont::Weight weight, bool italic, Face face)
{
    QFont font = face == Face::mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                    : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (face == Face::serif) {
        // The style hint steers Qt to a serif font if no family of the requested name is found.
        font.setStyleHint(QFont::Serif);
        font.setFamilies({ QStringLiteral("Serif") });
    }
    font.setPointSize(pointSize);
    font.setItalic(italic);
    font.setWeight(weight);
    return font;
}

// Takes the colour by value, so the caller's stays unchanged; alpha runs from 0 to 1 and replaces
// any earlier alpha instead of multiplying it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
} // namespace

// Blue in the dark look gives 0xFF2491FF, and in the light look 0xFF0065D3. The scheme has no
// effect on the system choice, which follows the palette.
QColor accentColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette)
{
    for (const auto& entry : kAccents) {
        if (entry.choice != choice)
            continue;
        if (choice == AccentChoice::system)
            return palette.color(QPalette::Active, QPalette::Highlight);
        return QColor::fromRgba(scheme == ColorScheme::dark ? entry.dark : entry.light);
    }
    // Reached for a choice that has no row in the table.
    return palette.color(QPalette::Highlight);
}

QColor swatchColor(AccentChoice choice, ColorScheme scheme, const QPalette& palette)
{
    return accentColor(choice, scheme, palette);
}

// An empty result tells the caller that no colour of the application's own applies, so the
// platform's highlight can stay.
std::optional<QColor> tint(AccentChoice choice, ColorScheme scheme, const QPalette& palette)
{
    if (choice == AccentChoice::system)
        return std::nullopt;
    return accentColor(choice, scheme, palette);
}

AccentChoice currentAccent(const AppSettings& settings)
{
    return settings.accentChoice();
}

namespace {
// Holds amber until setAccentInEffect is called. Relaxed ordering is enough because the value
// stands alone: no other data is published through it.
std::atomic<AccentChoice> g_accentInEffect { AccentChoice::amber };
} // namespace

AccentChoice accentInEffect()
{
    return g_accentInEffect.load(std::memory_order_relaxed);
}

void setAccentInEffect(AccentChoice choice)
{
    g_accentInEffect.store(choice, std::memory_order_relaxed);
}

// An empty result means that the mode forces no look and the system's decides.
std::optional<ColorScheme> colorScheme(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return ColorScheme::light;
    case AppearanceMode::dark:
        return ColorScheme::dark;
    case AppearanceMode::system:
        break;
    }
    return std::nullopt;
}

AppearanceMode currentAppearance(const AppSettings& settings)
{
    return settings.appearanceMode();
}

namespace {
// One row per text style. The name is the property value that the style sheet matches, so renaming
// it here means changing the sheet's rule as well.
struct TextStyleSpec {
    TextStyle style;
    const char* name;
    int pointSize;
    QFont::Weight weight;
    bool italic;
    Face face;
};
// Rows may be reordered, except that the first one also serves as the fallback for a style without
// a row.
constexpr TextStyleSpec kTextStyles[] = {
    { TextStyle::largeTitle, "largeTitle", 32, QFont::Bold, false, Face::serif },
    { TextStyle::heroTitle, "heroTitle", 32, QFont::Bold, false, Face::sans },
    { TextStyle::title, "title", 26, QFont::DemiBold, false, Face::serif },
    { TextStyle::title2, "title2", 22, QFont::DemiBold, false, Face::serif },
    { TextStyle::title3, "title3", 18, QFont::DemiBold, false, Face::sans },
    { TextStyle::display, "display", 22, QFont::Normal, false, Face::sans },
    { TextStyle::headline, "headline", 15, QFont::DemiBold, false, Face::sans },
    { TextStyle::subheadline, "subheadline", 13, QFont::DemiBold, false, Face::sans },
    { TextStyle::input, "input", 15, QFont::Normal, false, Face::sans },
    { TextStyle::body, "body", 14, QFont::Normal, false, Face::sans },
    { TextStyle::callout, "callout", 13, QFont::Normal, false, Face::sans },
    { TextStyle::calloutStrong, "calloutStrong", 13, QFont::Medium, false, Face::sans },
    { TextStyle::bodyLarge, "bodyLarge", 15, QFont::Normal, false, Face::sans },
    { TextStyle::placeholder, "placeholder", 15, QFont::Normal, true, Face::sans },
    { TextStyle::label, "label", 12, QFont::Medium, false, Face::sans },
    { TextStyle::prompt, "prompt", 12, QFont::Medium, false, Face::sans },
    { TextStyle::footnote, "footnote", 12, QFont::Normal, false, Face::sans },
    { TextStyle::captionStrong, "captionStrong", 11, QFont::Medium, false, Face::sans },
    { TextStyle::caption, "caption", 11, QFont::Normal, false, Face::sans },
    { TextStyle::overline, "overline", 11, QFont::Medium, false, Face::sans },
    { TextStyle::tag, "tag", 9, QFont::DemiBold, false, Face::sans },
    { TextStyle::monoTag, "monoTag", 9, QFont::DemiBold, false, Face::mono },
    { TextStyle::mono, "mono", 13, QFont::Normal, false, Face::mono },
    { TextStyle::monoLarge, "monoLarge", 15, QFont::Medium, false, Face::mono },
};

// Returns a reference into the table and not a copy, because textStyleFont subtracts the table's
// address from it to find the row's index.
const TextStyleSpec& specOf(TextStyle style)
{
    for (const TextStyleSpec& spec : kTextStyles) {
        if (spec.style == style)
            return spec;
    }
    return kTextStyles[0];
}
} // namespace

QString textStyleName(TextStyle style)
{
    return QString::fromLatin1(specOf(style).name);
}

namespace {

QFont makeTextStyleFont(const TextStyleSpec& spec)
{
    QFont font = systemFont(spec.pointSize, spec.weight, spec.italic, spec.face);
    // The sheet cannot space letters or set capitals: the widget's own font
    // keeps them under the sheet's rule.
    if (spec.style == TextStyle::overline) {
        // Absolute spacing is in pixels, so it does not grow with the point size.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        font.setCapitalization(QFont::AllUppercase);
    } else if (spec.style == TextStyle::prompt) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        font.setCapitalization(QFont::AllUppercase);
    } else if (spec.style == TextStyle::monoTag) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    }
    return font;
}

} // namespace

// The font table is filled on the first call, which needs a running QGuiApplication because it
// asks for the system fonts. Later calls return a copy, which is cheap since QFont shares its
// data.
QFont textStyleFont(TextStyle style)
{
    // Made once: painters take a style's font for every row they draw, and
    // the system's fonts do not change while the application runs.
    static const auto fonts = [] {
        std::array<QFont, std::size(kTextStyles)> made;
        for (std::size_t i = 0; i < std::size(kTextStyles); ++i)
            made[i] = makeTextStyleFont(kTextStyles[i]);
        return made;
    }();
    // The row's position is the index into the fonts: TextStyle::title is the third row, so its
    // font is element 2.
    return fonts[std::size_t(&specOf(style) - kTextStyles)];
}

// Writes a style as style-sheet text; title2 ends in "font-size: 22pt; font-weight: 600;
// font-style: normal;". Letter spacing and capitals are left out, so a widget that needs them must
// get its font through setTextStyle.
QString textStyleDeclarations(TextStyle style)
{
    const TextStyleSpec& spec = specOf(style);
    const QFont font = textStyleFont(style);
    // The first entry of the family list is used, or the font's plain family name if the list is
    // empty. One arg call with four values fills all places in a single pass, so a percent sign in
    // a family name is not taken for a placeholder.
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3; font-style: %4;")
        .arg(font.families().value(0, font.family()), QString::number(spec.pointSize),
            QString::number(static_cast<int>(spec.weight)),
            spec.italic ? QStringLiteral("italic") : QStringLiteral("normal"));
}

void setTextStyle(QWidget* widget, TextStyle style)
{
    widget->setFont(textStyleFont(style));
    ui::setStyleState(widget, kTextStyleProperty, textStyleName(style));
}

// Derived from the font's line height, so controls grow with a larger text instead of clipping it.
int controlHeight(const QFontMetrics& metrics)
{
    return metrics.height() + space::m;
}

int symbolSize(TextStyle style)
{
    // The styles are set in points, for which QFont::pixelSize returns -1; QFontInfo gives the
    // pixel size of the font really used.
    return QFontInfo(textStyleFont(style)).pixelSize();
}

void applyTextStyle(QPainter* painter, TextStyle style)
{
    painter->setFont(textStyleFont(style));
}

// This and the named fonts below are shorthands for textStyleFont, so a change to a style's row
// reaches them too.
QFont largeTitle()
{
    return textStyleFont(TextStyle::largeTitle);
}
QFont title()
{
    return textStyleFont(TextStyle::title);
}
QFont title2()
{
    return textStyleFont(TextStyle::title2);
}
QFont title3()
{
    return textStyleFont(TextStyle::title3);
}
QFont headline()
{
    return textStyleFont(TextStyle::headline);
}
QFont subheadline()
{
    return textStyleFont(TextStyle::subheadline);
}
QFont input()
{
    return textStyleFont(TextStyle::input);
}
QFont body()
{
    return textStyleFont(TextStyle::body);
}
QFont callout()
{
    return textStyleFont(TextStyle::callout);
}
QFont bodyLarge()
{
    return textStyleFont(TextStyle::bodyLarge);
}
QFont label()
{
    return textStyleFont(TextStyle::label);
}
QFont captionStrong()
{
    return textStyleFont(TextStyle::captionStrong);
}
QFont caption()
{
    return textStyleFont(TextStyle::caption);
}
QFont mono()
{
    return textStyleFont(TextStyle::mono);
}
QFont monoLarge()
{
    return textStyleFont(TextStyle::monoLarge);
}

QColor textPrimary(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}
// Secondary and tertiary text stay readable (4.5:1) on the window and on the
// cards of both looks.
QColor textSecondary(const QPalette& palette)
{
    // Using the text colour at reduced opacity keeps the shade right in both looks: it turns grey
    // towards whatever lies behind it.
    return withAlpha(palette.color(QPalette::WindowText), 0.74);
}
QColor textTertiary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.64);
}
QColor surface(const QPalette& palette)
{
    // A faint layer of the text colour darkens a light window and lightens a dark one, so a single
    // value serves both looks. The hover fill and the border below work the same way with stronger
    // opacity.
    return withAlpha(palette.color(QPalette::WindowText), 0.05);
}
QColor surfaceHover(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.08);
}
QColor border(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.1);
}
// Reads the application's palette at each call, so a caller that keeps the colour must ask again
// after a change of look. A caller that has a palette at hand can pass its scheme to the overload
// below.
QColor red()
{
    // Destructive text keeps 4.5:1 on the window and the cards of the look in
    // effect: a deeper red on light, a softer one on dark.
    const bool dark = QCoreApplication::instance() && schemeOf(QGuiApplication::palette()) == ColorScheme::dark;
    return red(dark ? ColorScheme::dark : ColorScheme::light);
}
QColor red(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0xE4, 0x6B, 0x63) : QColor(0xC7, 0x2C, 0x22);
}

QColor onAccent()
{
    return QColor(0xFF, 0xFF, 0xFF);
}
// Chooses the label colour for an arbitrary fill. The fill's alpha is not considered, so a
// translucent fill is judged as if it were opaque.
QColor onAccent(const QColor& fill)
{
    // Relative luminance of sRGB, as the contrast ratio reads it: white on a
    // fill darker than this keeps 4.5:1.
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    const double luminance
        = 0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
    // The condition holds up to a luminance of about 0.183. The light amber 0xFF9C5808 reaches
    // about 5.5 and gets white; the dark amber 0xFFFF9F0A reaches about 2.1 and gets the
    // near-black.
    return 1.05 / (luminance + 0.05) >= 4.5 ? onAccent() : QColor(0x1C, 0x1C, 0x1E);
}
QColor successText(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0x32, 0xD7, 0x4B) : QColor(0x1D, 0x78, 0x32);
}
// The bright orange has too little contrast as text on a light window, so the light look takes the
// deeper shade.
QColor warningText(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? orange() : deepOrange();
}
namespace {
// Without an application object there is no palette to ask, and the light look is assumed.
ColorScheme schemeInEffect()
{
    const bool dark = QCoreApplication::instance() && schemeOf(QGuiApplication::palette()) == ColorScheme::dark;
    return dark ? ColorScheme::dark : ColorScheme::light;
}
} // namespace
QColor successText()
{
    return successText(schemeInEffect());
}
QColor warningText()
{
    return warningText(schemeInEffect());
}
QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}
QColor grantGreen()
{
    return QColor(0x28, 0xA7, 0x45);
}
// The scheme is that of the panel the glyph sits on, which may differ from the look of the
// application's own windows.
QColor trayGlyph(ColorScheme panel)
{
    return panel == ColorScheme::dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x2B, 0x2B, 0x2D);
}
QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}
QColor deepOrange()
{
    return QColor(0x98, 0x59, 0x00);
}
QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}
QColor gray()
{
    return QColor(0x8E, 0x8E, 0x93);
}
QColor blue()
{
    return QColor(0x00, 0x7A, 0xFF);
}
QColor purple()
{
    return QColor(0xAF, 0x52, 0xDE);
}
QColor signalRed()
{
    return QColor(0xFF, 0x3B, 0x30);
}
QColor darkLookRed()
{
    return QColor(0xFF, 0x45, 0x3A);
}
QColor overlayFill()
{
    // The last value is alpha: 0xEB is 235 of 255, about 92 percent, so a little of what lies
    // below shows through.
    return QColor(0x1C, 0x1C, 0x1E, 0xEB);
}
QColor shadow()
{
    return QColor(0x00, 0x00, 0x00, 0x2E);
}
QColor iconShadow()
{
    return QColor(0x00, 0x00, 0x00, 0x1A);
}
// The icon set on the running application comes first, and the built-in drawing is used when none
// is set. QIcon does not enlarge, so the pixmap may be smaller than the side asked for.
QPixmap applicationIcon(int side)
{
    const QIcon running = QApplication::windowIcon();
    if (!running.isNull())
        return running.pixmap(side, side);
    return symbols::drawing(QStringLiteral(":/velldesk/icons/velldesk.svg"), side);
}
QColor libraryErrorFill()
{
    return QColor(0xF2, 0x8C, 0x28);
}
// Alpha here and in the two functions below is an integer from 0 to 255, unlike the fraction from
// 0 to 1 that wash takes.
QColor onOverlay(int alpha)
{
    return QColor(0xFF, 0xFF, 0xFF, alpha);
}
QColor ink(int alpha)
{
    return QColor(0x00, 0x00, 0x00, alpha);
}
QColor neutral(int alpha)
{
    return QColor(0x80, 0x80, 0x80, alpha);
}

QColor wash(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Judges the look by the window colour's lightness from 0 to 255: a window of 0x202020 has 32 and
// is dark, one of 0xF0F0F0 has 240 and is light, and exactly 128 counts as light.
ColorScheme schemeOf(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QColor accent(const QPalette& palette)
{
    // The Active group is named explicitly, so the accent does not fade to the inactive highlight
    // when a window loses focus.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

namespace {
// Function-local statics are built on first use, so the lock and the cache do not depend on the
// order in which other static objects start.
std::mutex& formatterLock()
{
    static std::mutex lock;
    return lock;
}
// Callers hold formatterLock for as long as they use the returned reference or an iterator from
// it.
QHash<QString, QString>& formatCache()
{
    // One format per locale and style pair; QLocale itself is cheap to keep.
    static QHash<QString, QString> cache;
    return cache;
}
// QLocale offers no medium format, so a medium time falls back to the short one. The style none
// does not get this far, since patternFor tests for it first.
QLocale::FormatType formatType(DateStyle style)
{
    switch (style) {
    case DateStyle::shortStyle:
        return QLocale::ShortFormat;
    case DateStyle::medium:
        return QLocale::ShortFormat;
    case DateStyle::longStyle:
    case DateStyle::full:
        return QLocale::LongFormat;
    case DateStyle::none:
        break;
    }
    return QLocale::ShortFormat;
}
// The medium and long patterns go with the formatting locale, as a platform
// date formatter's would: the Russian ones are the Russian locale's own
// patterns (with the year abbreviation), not texts of the translation catalogue.
QString patternFor(const QLocale& locale, DateStyle dateStyle, DateStyle timeStyle)
{
    QString date;
    switch (dateStyle) {
    case DateStyle::none:
        break;
    case DateStyle::shortStyle:
        date = locale.dateFormat(QLocale::ShortFormat);
        break;
    case DateStyle::medium:
        date
            = locale.language() == QLocale::Russian ? QStringLiteral("d MMM yyyy 'г.'") : QStringLiteral("MMM d, yyyy");
        break;
    case DateStyle::longStyle:
        date = locale.language() == QLocale::Russian ? QStringLiteral("d MMMM yyyy 'г.'")
                                                     : QStringLiteral("MMMM d, yyyy");
        break;
    case DateStyle::full:
        date = locale.dateFormat(QLocale::LongFormat);
        break;
    }
    // An absent time is an empty string, which the two checks below use to leave out the joining
    // text.
    const QString time = timeStyle == DateStyle::none ? QString() : locale.timeFormat(formatType(timeStyle));
    if (date.isEmpty())
        return time;
    if (time.isEmpty())
        return date;
    // English medium date with a short time gives "MMM d, yyyy 'at' " followed by the locale's
    // short time pattern. The quotes matter: without them QLocale would read the a of "at" as its
    // AM/PM marker.
    return date + (locale.language() == QLocale::Russian ? QStringLiteral(", ") : QStringLiteral(" 'at' ")) + time;
}
} // namespace

QString formatDate(const QDateTime& date, DateStyle dateStyle, DateStyle timeStyle, SupportedLanguage language)
{
    QLocale locale;
    switch (language) {
    case SupportedLanguage::english:
        locale = QLocale(QStringLiteral("en"));
        break;
    case SupportedLanguage::russian:
        locale = QLocale(QStringLiteral("ru"));
        break;
    case SupportedLanguage::followSystem:
        locale = QLocale::system();
        break;
    }
    // The key uses the resolved locale's name and not the language choice, so a system locale of
    // another name gets its own entry while followSystem stays selected.
    const QString key = locale.name() + QLatin1Char('|') + QString::number(static_cast<int>(dateStyle))
        + QLatin1Char('|') + QString::number(static_cast<int>(timeStyle));
    // The lock covers the final toString as well, because the pattern is read through an iterator
    // into the shared hash, which another thread's insert could invalidate.
    std::lock_guard lock(formatterLock());
    auto& cache = formatCache();
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, patternFor(locale, dateStyle, timeStyle));
    // Times are converted to the computer's time zone first, so a UTC value appears as local time.
    return locale.toString(date.toLocalTime(), found.value());
}

// Counts the distinct locale and style combinations formatted so far; entries are not removed, so
// the number does not fall.
int formatterCacheSize()
{
    std::lock_guard lock(formatterLock());
    return static_cast<int>(formatCache().size());
}

QString toneName(TextTone tone)
{
    switch (tone) {
    case TextTone::primary:
        return QStringLiteral("primary");
    case TextTone::secondary:
        return QStringLiteral("secondary");
    case TextTone::tertiary:
        return QStringLiteral("tertiary");
    case TextTone::accent:
        return QStringLiteral("accent");
    case TextTone::destructive:
        return QStringLiteral("destructive");
    case TextTone::positive:
        return QStringLiteral("positive");
    case TextTone::granted:
        return QStringLiteral("granted");
    case TextTone::warning:
        return QStringLiteral("warning");
    case TextTone::caution:
        return QStringLiteral("caution");
    case TextTone::signal:
        return QStringLiteral("signal");
    case TextTone::onAccent:
        return QStringLiteral("onAccent");
    case TextTone::onAccentMuted:
        return QStringLiteral("onAccentMuted");
    case TextTone::onAccentFaint:
        // The last tone leaves the switch to reach the return below it, which also gives a value
        // outside the enum a result. toneColor is built the same way, so name and colour agree in
        // that case.
        break;
    }
    return QStringLiteral("onAccentFaint");
}

// Tones that depend on the look take it from the given palette, not from the application's, so a
// widget with a palette of its own gets matching colours.
QColor toneColor(TextTone tone, const QPalette& palette)
{
    switch (tone) {
    case TextTone::primary:
        return textPrimary(palette);
    case TextTone::secondary:
        return textSecondary(palette);
    case TextTone::tertiary:
        return textTertiary(palette);
    case TextTone::accent:
        return accent(palette);
    case TextTone::destructive:
        return red(schemeOf(palette));
    case TextTone::positive:
        return successText(schemeOf(palette));
    case TextTone::granted:
        return grantGreen();
    case TextTone::warning:
        return warningText(schemeOf(palette));
    case TextTone::caution:
        return yellow();
    case TextTone::signal:
        return signalRed();
    case TextTone::onAccent:
        return onAccent();
    case TextTone::onAccentMuted:
        // 217 of 255 is about 85 percent white; the faint tone's 179 is about 70 percent.
        return onOverlay(217);
    case TextTone::onAccentFaint:
        break;
    }
    return onOverlay(179);
}

void setTextTone(QWidget* widget, TextTone tone)
{
    const QColor color = toneColor(tone, widget->palette());
    QPalette palette = widget->palette();
    // Different widgets draw their text from different roles: labels from WindowText, input fields
    // from Text, push buttons from ButtonText. Setting all three makes the tone work on each of
    // them.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, color);
    widget->setPalette(palette);
    // The application style sheet colours each tone, and colours it again
    // whenever the theme changes.
    ui::setStyleState(widget, kTextToneProperty, toneName(tone));
}

// Keeps Qt from reading an ampersand as the mark of a shortcut key: "Q&A" becomes "Q&&A", which a
// button shows as "Q&A". Apply it once, just before setting the text, as a second pass would
// double the signs again.
QString escapeMnemonic(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

} // namespace vell::design
