/*
 * Stacks wrapped lines in a QTextLayout and sums their heights; measuring runs the same loop on a
 * temporary layout.
 */
#include "UI/WrappedText.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace vell::ui {

int layWrappedLines(QTextLayout& layout, int width, int maxLines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    // With a limit of zero or less no line is laid out and the height is 0.
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        // Stays fractional until the return: three lines of 14.4 make 43.2, returned as 44, where
        // rounding each would give 45.
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

int wrappedTextHeight(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    return layWrappedLines(layout, width, maxLines);
}

} // namespace vell::ui
