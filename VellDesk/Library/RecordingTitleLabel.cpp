/*
 * Shows a title cut to two lines but keeps the whole text in m_fullText. Each resize or font
 * change cuts again from that full text, so a label that grows wider shows more of the title.
 */
#include "Library/RecordingTitleLabel.h"

#include "Design/ElidedLabel.h"

#include <QEvent>
#include <QMouseEvent>

namespace vell {

RecordingTitleLabel::RecordingTitleLabel(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("recording-title"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    limitToTwoLines();
}

void RecordingTitleLabel::setTitleText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    showCut();
}

void RecordingTitleLabel::showCut()
{
    const int width = contentsRect().width();
    // Without a width there is nothing to wrap against, so the full text goes in uncut until a
    // resize brings one.
    const QString shown = width > 0 ? ElidedLabel::elidedLines(m_fullText, font(), width, 2) : m_fullText;
    if (shown != text())
        setText(shown);
}

void RecordingTitleLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showCut();
}

void RecordingTitleLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT doubleClicked();
}

void RecordingTitleLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        limitToTwoLines();
        showCut();
    }
}

void RecordingTitleLabel::limitToTwoLines()
{
    // With a line spacing of 18 the label may be at most 18 * 2 + 2 = 38 high.
    setMaximumHeight(fontMetrics().lineSpacing() * 2 + 2);
}

} // namespace vell

#include "moc_RecordingTitleLabel.cpp"
