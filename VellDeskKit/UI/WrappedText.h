#pragma once

#include <limits>

class QFont;
class QString;
class QTextLayout;

namespace vell::ui {

// Lays the text of `layout` out in lines `width` wide (at least 1), one under
// the other from the top, wrapped at word boundaries (or anywhere within a
// word longer than a line), at most `maxLines` of them. Returns the height of
// the lines laid out, rounded up. The painted rows of lists measure and draw
// their wrapped texts with it, so that both agree.
int layWrappedLines(QTextLayout& layout, int width, int maxLines = std::numeric_limits<int>::max());

// The height `text` takes in `font`, laid out as above.
int wrappedTextHeight(
    const QString& text, const QFont& font, int width, int maxLines = std::numeric_limits<int>::max());

} // namespace vell::ui
