/*
 * Puts the answer view in a frameless window of the view's own size and places it in the middle of
 * the target screen. Closing is left to the owner: Escape is passed on as the view's
 * closeRequested signal, so key and view share one path.
 */
#include "Dictation/Panels/AskAnythingPanel.h"

#include "Dictation/Panels/AskAnythingAnswerView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace vell {

AskAnythingPanel::AskAnythingPanel(AppSettings& appSettings, ClipboardWriter& clipboard, QWidget* parent)
    : FloatingPanel(QSize(AskAnythingAnswerView::kWidth, AskAnythingAnswerView::kHeight), true, parent)
{
    setObjectName(QStringLiteral("ask-anything-panel"));
    setCornerRadius(AskAnythingAnswerView::kCornerRadius);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AskAnythingAnswerView(appSettings, clipboard, this);
    layout->addWidget(m_view);
    centerOnScreen();
}

QPoint AskAnythingPanel::centredIn(const QRect& area)
{
    // An area 1920 wide starting at x = 0 gives x = (1920 - 820) / 2 = 550.
    return { area.x() + (area.width() - AskAnythingAnswerView::kWidth) / 2,
        area.y() + (area.height() - AskAnythingAnswerView::kHeight) / 2 };
}

void AskAnythingPanel::centerOnScreen()
{
    // Without a screen the area is a null rectangle and the panel stays where it is.
    const QRect area = targetArea();
    if (area.isValid())
        move(centredIn(area));
}

void AskAnythingPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT m_view->closeRequested();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

void AskAnythingPanel::present()
{
    // Centred before the fade, so a panel the user dragged away comes back to the middle.
    centerOnScreen();
    fadeIn(kFadeInMs);
}

} // namespace vell

#include "moc_AskAnythingPanel.cpp"
