#include "Companion/SuggestionButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>

namespace vell {

SuggestionButton::SuggestionButton(QWidget* parent)
    : QPushButton(parent)
{
}

void SuggestionButton::setSuggestion(const QString& text)
{
    if (text == m_suggestion)
        return;
    m_suggestion = text;
    setAccessibleName(text);
    rewrap();
}

void SuggestionButton::setLineLimit(int width)
{
    width = std::max(width, 0);
    if (width == m_lineLimit)
        return;
    m_lineLimit = width;
    rewrap();
}

void SuggestionButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rewrap();
}

void SuggestionButton::rewrap()
{
    // The frame and padding around the text, as the style gives them.
    setText(m_suggestion);
    const QFontMetrics metrics(font());
    const int oneLine = metrics.horizontalAdvance(m_suggestion);
    const int frame = QPushButton::sizeHint().width() - oneLine;
    if (m_lineLimit <= 0 || oneLine + frame <= m_lineLimit)
        return;
    // Broken between words where a line would run past the room left; a
    // word longer than the room stays whole on a line of its own.
    QTextLayout layout(m_suggestion, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(m_lineLimit - frame, 1));
        lines << m_suggestion.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(QLatin1Char('\n')));
}

} // namespace vell
