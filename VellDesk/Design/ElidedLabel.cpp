/*
 * Keeps the full text apart from what QLabel holds: the base class is given only the cut version,
 * while the width hint and the tooltip come from m_text. Setters, resizes and font or style
 * changes all end in showElided(), which cuts the text again for the current contents width. Above
 * one line, elidedLines() serves both the drawing and heightForWidth(), so the two wrap by the
 * same rule.
 */
#include "Design/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>

namespace vell {

ElidedLabel::ElidedLabel(QString text, std::optional<QUrl> link, QWidget* parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_link(std::move(link))
{
    // Plain format shows markup in the text as written; only a link needs rich text, for its
    // anchor.
    setTextFormat(m_link ? Qt::RichText : Qt::PlainText);
    setWordWrap(false);
    setToolTip(m_text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    showElided();
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(m_text);
    updateGeometry();
    showElided();
}

void ElidedLabel::setLink(std::optional<QUrl> link)
{
    if (link == m_link)
        return;
    m_link = std::move(link);
    setTextFormat(m_link ? Qt::RichText : Qt::PlainText);
    showElided();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    showElided();
}

void ElidedLabel::setMaximumLines(int lines)
{
    // At least 1, because elidedLines() stops at the line whose index is lines - 1, which 0 would
    // never match.
    m_lines = std::max(1, lines);
    setWordWrap(m_lines > 1);
    updateGeometry();
    showElided();
}

QString ElidedLabel::elidedLines(const QString& text, const QFont& font, int width, int lines)
{
    QString source = text;
    // QTextLayout breaks at a line separator, not at a newline. One character replaces one, so
    // offsets stay the same.
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With lines = 3, two wrapped lines are stored first; the third takes everything from its
        // own start, with later line breaks turned into spaces.
        if (shown.size() == lines - 1) {
            // The last line allowed takes the rest of the text, cut to fit.
            QString rest = source.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetrics metrics(font);
            shown << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        shown << source.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

bool ElidedLabel::hasHeightForWidth() const
{
    return m_lines > 1;
}

int ElidedLabel::heightForWidth(int width) const
{
    if (m_lines == 1)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int room = std::max(1, width - margins.left() - margins.right());
    // The lines come joined by newlines, so two newlines mean three lines; empty text still counts
    // as one.
    const auto lines = elidedLines(m_text, font(), room, m_lines).count(QLatin1Char('\n')) + 1;
    return static_cast<int>(lines) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(m_text) + 2 + margins.left() + margins.right();
    return { width, m_lines > 1 ? heightForWidth(width) : QLabel::sizeHint().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the "…" and a letter or two either side of it.
    const QMargins margins = contentsMargins();
    return { std::min(sizeHint().width(),
                 fontMetrics().horizontalAdvance(QStringLiteral("Ww…")) + margins.left() + margins.right()),
        QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showElided();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font changes the text's width without any resize.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showElided();
}

void ElidedLabel::showElided()
{
    const int width = std::max(1, contentsRect().width());
    const QString shown
        = m_lines > 1 ? elidedLines(m_text, font(), width, m_lines) : fontMetrics().elidedText(m_text, m_mode, width);
    // The text is escaped after the cut, so the "…" cannot split an escaped character.
    const QString text = m_link
        ? QStringLiteral("<a href=\"%1\">%2</a>")
              .arg(QString::fromLatin1(m_link->toEncoded()).toHtmlEscaped(), shown.toHtmlEscaped())
        : shown;
    // Setting a label's text asks for a new layout, so an unchanged text is left alone during
    // resizes.
    if (text != QLabel::text())
        setText(text);
}

} // namespace vell

#include "moc_ElidedLabel.cpp"
