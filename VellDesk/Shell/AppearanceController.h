#pragma once

#include "Design/DesignSystem.h"

#include <QObject>
#include <QPalette>
#include <functional>

namespace vell {

class AppSettings;

// Applies the stored appearance and accent to the whole application: Fusion
// with our light or dark palette, the accent as the highlight, and the one
// application style sheet built from the same tokens. "system" follows the
// desktop's colour-scheme preference and its changes; a change of either
// setting is applied at once.
class AppearanceController final : public QObject {
    Q_OBJECT
public:
    AppearanceController(AppSettings& appSettings, QObject* parent = nullptr);

    // What the desktop prefers; none when it has no preference.
    void setSystemScheme(std::optional<ColorScheme> scheme);
    std::optional<ColorScheme> systemScheme() const { return m_systemScheme; }
    // Re-reads "vellAppearanceMode" and "vellAccentChoice" and applies them.
    void apply();

    ColorScheme effectiveScheme() const;
    static QPalette paletteFor(ColorScheme scheme, AccentChoice accent);

Q_SIGNALS:
    void applied();

private:
    AppSettings& m_appSettings;
    std::optional<ColorScheme> m_systemScheme;
};

} // namespace vell
