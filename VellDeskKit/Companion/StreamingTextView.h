#pragma once

#include "Companion/StreamedText.h"

#include <QString>
#include <QTextEdit>

namespace vell {

// The text of the answer that is streaming in: read-only, selectable plain
// text as tall as its content (the message list scrolls, not this view).
// Text that grows at its end is appended, so a long answer is never laid out
// (or copied) again as a whole per token.
class StreamingTextView final : public QTextEdit {
    Q_OBJECT
public:
    explicit StreamingTextView(QWidget* parent = nullptr);

    // Shows `text`: appends what follows the text shown so far, or starts over
    // when `text` does not continue it.
    void setStreamText(const QString& text);
    // Appends `tail` to the text shown: for a caller that knows its text only
    // grew, so nothing already shown is compared or copied again.
    void appendStreamText(QStringView tail);
    QString streamText() const { return m_shown.toString(); }
    qsizetype streamTextSize() const { return m_shown.size(); }

    // Placeholder look: secondary colour, italic.
    void setMuted(bool muted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void followDocumentHeight();

    StreamedText m_shown;
    bool m_muted = false;
    int m_height = 0;
};

} // namespace vell
