/*
 * Wraps the pill's view in a window that refuses the focus and places it in the constructor. New
 * content goes to the view first; fitToContent must follow, because the window has a fixed size of
 * its own and does not grow with the view.
 */
#include "Dictation/Panels/DictationOverlayPanel.h"

#include "Dictation/Panels/DictationOverlayView.h"

#include <QVBoxLayout>

namespace vell {

DictationOverlayPanel::DictationOverlayPanel(AppSettings& appSettings, QWidget* parent)
    : FloatingPanel(QSize(DictationOverlayView::kWidth, DictationOverlayView::kHeight), false, parent)
{
    setObjectName(QStringLiteral("dictation-overlay-panel"));
    setCornerRadius(DictationOverlayView::kCornerRadius);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new DictationOverlayView(appSettings, this);
    layout->addWidget(m_view);
    // Placed once: a pill the user dragged away stays there until the dictation ends.
    const QRect area = targetArea();
    if (area.isValid())
        move(positionIn(area));
}

void DictationOverlayPanel::fitToContent()
{
    const QSize size(DictationOverlayView::kWidth, m_view->heightForContent());
    if (size != this->size())
        setFixedSize(size);
}

QPoint DictationOverlayPanel::positionIn(const QRect& area)
{
    // An area 1920 wide with its corner at (0, 0) gives (780, 12).
    return { area.x() + (area.width() - DictationOverlayView::kWidth) / 2, area.y() + kTopMargin };
}

} // namespace vell

#include "moc_DictationOverlayPanel.cpp"
