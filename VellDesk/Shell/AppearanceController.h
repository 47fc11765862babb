#pragma once

#include "Design/DesignSystem.h"

#include <QObject>
#include <QPalette>
#include <functional>

namespace vell {

class Defaults;

// Applies the stored appearance and accent to the whole application: Fusion
// with our light or dark palette, the accent as the highlight. "system"
// follows the desktop's colour-scheme preference and its changes.
class AppearanceController final : public QObject {
    Q_OBJECT
public:
    AppearanceController(Defaults& defaults, QObject* parent = nullptr);

    // What the desktop prefers; none when it has no preference.
    void setSystemScheme(std::optional<ColorScheme> scheme);
    // Re-reads "vellAppearanceMode" and "vellAccentChoice" and applies them.
    void apply();

    ColorScheme effectiveScheme() const;
    static QPalette paletteFor(ColorScheme scheme, AccentChoice accent);

Q_SIGNALS:
    void applied();

private:
    Defaults& m_defaults;
    std::optional<ColorScheme> m_systemScheme;
};

} // namespace vell
