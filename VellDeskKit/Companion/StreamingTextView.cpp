/*
 * Shows streamed plain text in a QTextEdit that resizes itself to its content. New text goes into
 * the document and into m_shown alike, and setStreamText() decides between appending and replacing
 * by looking at m_shown alone, so the two must change together. Each change of the document's size
 * comes back through followDocumentHeight(), which fixes the widget's height.
 */
#include "Companion/StreamingTextView.h"

#include "UI/StyleRole.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace vell {

StreamingTextView::StreamingTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selected with the mouse, as the finished messages' texts are: no Tab
    // stop of its own, which would show nowhere where the keyboard is.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    ui::setStyleRole(this, QStringLiteral("transparent-text"));
    document()->setDocumentMargin(0);
    // Tied to the layout object the document has now; another document or layout would need its
    // own connection.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        [this] { followDocumentHeight(); });
    followDocumentHeight();
}

void StreamingTextView::setStreamText(const QString& text)
{
    // An empty m_shown is a prefix of any text, so the first text is appended too. After "ab",
    // "abc" appends just "c", while "ax" replaces everything.
    if (m_shown.isPrefixOf(text)) {
        appendStreamText(QStringView(text).sliced(m_shown.size()));
        return;
    }
    setPlainText(text);
    m_shown.clear();
    m_shown.append(text);
}

void StreamingTextView::appendStreamText(QStringView tail)
{
    if (tail.isEmpty())
        return;
    // A separate cursor inserts at the end, so text the user has selected is not replaced.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // Plain text: a line break becomes a new paragraph, nothing is markup.
    end.insertText(tail.toString());
    m_shown.append(tail);
}

void StreamingTextView::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    QFont italic = font();
    italic.setItalic(muted);
    setFont(italic);
    QPalette colours = palette();
    // Only the Text role is overwritten; the two roles it is taken from stay as they were, so the
    // normal colour can be restored.
    colours.setColor(QPalette::Text, colours.color(muted ? QPalette::PlaceholderText : QPalette::WindowText));
    setPalette(colours);
}

QSize StreamingTextView::sizeHint() const
{
    return { QTextEdit::sizeHint().width(), m_height };
}

QSize StreamingTextView::minimumSizeHint() const
{
    // Zero width lets the view become as narrow as its parent needs, since the text wraps.
    return { 0, m_height };
}

void StreamingTextView::followDocumentHeight()
{
    const int height = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
    // Many appends stay on the same line; the layout is then left alone.
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(height);
}

} // namespace vell
