#pragma once

#include <QStringView>

namespace vell {

// Whether a.simplified() == b.simplified() (the same words, whitespace
// aside), found without building either text.
bool equalWhenSimplified(QStringView a, QStringView b);

} // namespace vell
