/*
 * Keeps a plain-text field as tall as its wrapped title needs, up to kMaximumLines. Text edits,
 * new document layouts, resizes and font changes all end in fitHeight(), which counts the laid-out
 * lines and fixes the height; the size hints use the same sum, so a parent layout and the fixed
 * height agree. The key and focus handlers only emit signals and leave saving or cancelling to the
 * receiver.
 */
#include "Library/RecordingTitleEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vell {

RecordingTitleEditor::RecordingTitleEditor(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("recording-title-edit"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the field, which commits like Return.
    setTabChangesFocus(true);
    setMinimumWidth(440);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            Q_EMIT textEdited(toPlainText());
    });
    // A change of width can rewrap the same text without any textChanged, so the layout's own size
    // signal is followed as well.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &RecordingTitleEditor::fitHeight);
    fitHeight();
}

void RecordingTitleEditor::setText(const QString& text)
{
    // setPlainText emits textChanged before it returns. The flag holds back textEdited during that
    // call, while the height is still fitted; the rollback then restores the old value.
    const QScopedValueRollback setting(m_settingText, true);
    setPlainText(text);
}

int RecordingTitleEditor::lineCount() const
{
    int lines = 0;
    // A block without laid-out lines still counts as one, so an empty title keeps the height of
    // one line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    return std::max(1, lines);
}

int RecordingTitleEditor::visibleLineCount() const
{
    return std::min(lineCount(), kMaximumLines);
}

int RecordingTitleEditor::lineHeight() const
{
    return QFontMetrics(font()).lineSpacing();
}

int RecordingTitleEditor::heightFor(int lines) const
{
    const QMargins margins = contentsMargins();
    const int documentMargin = static_cast<int>(std::ceil(document()->documentMargin()));
    // With a line spacing of 20, a document margin of 4 and no contents margins, two lines take 2
    // * 20 + 2 * 4 = 48.
    return lines * lineHeight() + 2 * documentMargin + margins.top() + margins.bottom();
}

QSize RecordingTitleEditor::sizeHint() const
{
    return { QTextEdit::sizeHint().width(), heightFor(visibleLineCount()) };
}

QSize RecordingTitleEditor::minimumSizeHint() const
{
    return { QTextEdit::minimumSizeHint().width(), heightFor(visibleLineCount()) };
}

void RecordingTitleEditor::fitHeight()
{
    const int height = heightFor(visibleLineCount());
    // setFixedHeight can cause a resizeEvent, which calls this method again; the comparison stops
    // that once the height fits.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
    ensureCursorVisible();
}

void RecordingTitleEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    // A title is one paragraph: Return submits it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT returnPressed();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RecordingTitleEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusLost();
}

void RecordingTitleEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void RecordingTitleEditor::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}

} // namespace vell

#include "moc_RecordingTitleEditor.cpp"
