#include "Library/RecordingTitleEditor.h"

#include <QKeyEvent>

namespace vell {

RecordingTitleEditor::RecordingTitleEditor(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("recording-title-edit"));
    setFrame(false);
    setMinimumWidth(440);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecordingTitleEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RecordingTitleEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT focusLost();
}

} // namespace vell
