/*
 * Ties a page to Qt's events: a show from within the program reloads the model, a language change
 * only redraws it.
 */
#include "Brain/BrainPageView.h"

#include "Brain/BrainWidgets.h"

#include <QShowEvent>

namespace vell {

void BrainPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reload();
}

void BrainPageView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (brainui::isRetranslation(event))
        render();
}

} // namespace vell

#include "moc_BrainPageView.cpp"
