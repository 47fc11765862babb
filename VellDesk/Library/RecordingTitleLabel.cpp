#include "Library/RecordingTitleLabel.h"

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
    setText(text);
    setAccessibleName(text);
}

void RecordingTitleLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT doubleClicked();
}

void RecordingTitleLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        limitToTwoLines();
    QLabel::changeEvent(event);
}

void RecordingTitleLabel::limitToTwoLines()
{
    setMaximumHeight(fontMetrics().lineSpacing() * 2 + 2);
}

} // namespace vell
