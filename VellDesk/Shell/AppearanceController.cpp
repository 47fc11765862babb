/*
 * Turns two stored settings and the desktop's colour scheme into one palette and one style sheet
 * for the whole application. A change of setting, or a new scheme from the desktop, ends in
 * apply(), which reads the settings afresh, picks the scheme, builds the palette and hands the
 * same palette to Qt and to the style sheet. The desktop's scheme is the only input kept here; the
 * rest stays in the settings object, which must outlive this one.
 */
#include "Shell/AppearanceController.h"

#include "Core/AppSettings.h"
#include "Shell/AppStyleSheet.h"
#include "Shell/ApplicationStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

namespace vell {

// Only connects: nothing is applied until a setting changes, a scheme arrives or the owner calls
// apply().
AppearanceController::AppearanceController(AppSettings& appSettings, QObject* parent)
    : QObject(parent)
    , m_appSettings(appSettings)
{
    connect(&appSettings, &AppSettings::appearanceModeChanged, this, &AppearanceController::apply);
    connect(&appSettings, &AppSettings::accentChoiceChanged, this, &AppearanceController::apply);
}

void AppearanceController::setSystemScheme(std::optional<ColorScheme> scheme)
{
    // Two empty values compare equal too, so reporting "no preference" before any scheme has
    // arrived applies nothing.
    if (m_systemScheme == scheme)
        return;
    m_systemScheme = scheme;
    apply();
}

// The stored choice wins, then the desktop's scheme, then light. With a stored mode that gives no
// scheme and a desktop that prefers dark, the result is dark; with no desktop preference it is
// light.
ColorScheme AppearanceController::effectiveScheme() const
{
    if (auto chosen = design::colorScheme(design::currentAppearance(m_appSettings)))
        return *chosen;
    return m_systemScheme.value_or(ColorScheme::light);
}

QPalette AppearanceController::paletteFor(ColorScheme scheme, AccentChoice accent)
{
    QPalette palette;
    if (scheme == ColorScheme::dark) {
        const QColor window(0x1E, 0x1E, 0x20), base(0x26, 0x26, 0x29), text(0xEC, 0xEC, 0xEE);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0x32, 0x32, 0x36));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, base);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0xA0));
        palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        // The calls above set a role for all colour groups at once, so the disabled shades must
        // come after them or they would be overwritten.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x76));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x76));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x76));
    } else {
        const QColor window(0xF6, 0xF6, 0xF7), text(0x1C, 0x1C, 0x1E);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0xEC, 0xEC, 0xEE));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, Qt::white);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x66, 0x66, 0x6B));
        palette.setColor(QPalette::Highlight, QColor(0x00, 0x7A, 0xFF));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA0, 0xA0, 0xA6));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0xA0, 0xA0, 0xA6));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xA0, 0xA0, 0xA6));
    }
    // Runs after the branch because the tint is worked out from the scheme's own palette. When it
    // gives none, the blue set above stays: 0A84FF in dark, 007AFF in light.
    if (auto accentTint = design::tint(accent, scheme, palette))
        palette.setColor(QPalette::Highlight, *accentTint);
    // Selected rows and links keep their contrast whatever the accent: text
    // on the highlight is white or near-black by the fill, and links take
    // the accent, which keeps 4.5:1 on the window in either look.
    const QColor highlight = palette.color(QPalette::Highlight);
    palette.setColor(QPalette::HighlightedText, design::onAccent(highlight));
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::LinkVisited, highlight);
    return palette;
}

void AppearanceController::apply()
{
    // Installed once: the application owns it, under the style sheet's style.
    static QPointer<QStyle> installed;
    // The pointer clears itself when the style is destroyed, so a later call would install a new
    // one.
    if (!installed) {
        installed = new ApplicationStyle;
        QApplication::setStyle(installed);
    }
    const AccentChoice accent = design::currentAccent(m_appSettings);
    // Set before the palette and sheet go out, so code that reads it while widgets are polished
    // again finds the new accent.
    design::setAccentInEffect(accent);
    const QPalette palette = paletteFor(effectiveScheme(), accent);
    QApplication::setPalette(palette);
    // One style sheet for every widget, in the new palette's colours: setting
    // it polishes every widget again.
    qApp->setStyleSheet(design::appStyleSheet(palette, accent));
    // Comes last, so listeners find the new palette and sheet already in place.
    Q_EMIT applied();
}

} // namespace vell

#include "moc_AppearanceController.cpp"
