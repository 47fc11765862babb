#pragma once

#include "Shell/DesignSystem.h"

#include <QHash>
#include <QString>

class QPalette;

namespace vell::design {

// The application's one style sheet, built from the design tokens in the
// colours of `palette` (the theme palette in effect, its highlight the
// accent) and of the stored accent `choice`. Widgets pick their looks from it
// by object name, by their "vellRole" and "vellTone" properties and by the
// states they publish as dynamic properties; none carries a sheet of its own.
QString appStyleSheet(const QPalette& palette, AccentChoice choice);

// The tokens the sheet is written in ("accent", "textSecondary", ...), each
// with its value in `palette`, as the sheet spells colours and lengths.
QHash<QString, QString> styleTokens(const QPalette& palette, AccentChoice choice);

} // namespace vell::design
