#include "Design/DialogPlacement.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <algorithm>

namespace vell::design {

namespace {

QMargins frameOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return { inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom() };
}

// Makes the dialog no larger than what the panels leave of its screen and
// moves it, frame and all, whole into that area; `centred`, over the middle
// of its window where it can. The frame is the window manager's around the
// dialog, or, before it has one, the one around the window it belongs to.
void fit(QDialog* dialog, bool centred)
{
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = over && over->screen() ? over->screen() : dialog->screen();
    if (!screen)
        return;
    QMargins frame = frameOf(dialog);
    if (frame.isNull() && over && over->isVisible())
        frame = frameOf(over);
    const QRect area = screen->availableGeometry();
    const QRect room = area.marginsRemoved(frame);
    if (room.isEmpty())
        return;
    if (QLayout* layout = dialog->layout())
        layout->activate();
    // A file dialog's choice of types gives up width first: its text is
    // cut at the end, where the patterns are.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        const int excess = dialog->minimumSizeHint().width() - room.width();
        if (excess > 0) {
            types->setMinimumWidth(std::max(types->minimumWidth() - excess, 0));
            types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            types->setMinimumContentsLength(8);
            if (QLayout* layout = dialog->layout())
                layout->activate();
        }
    }
    const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint()).boundedTo(room.size());
    if (size != dialog->size())
        dialog->resize(size);
    // Where the frame goes (move() places a window by its frame).
    const QSize outer = size.grownBy(frame);
    QPoint at = dialog->pos();
    if (centred) {
        const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : area.center();
        at = QPoint(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    }
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (at != dialog->pos())
        dialog->move(at);
}

// Keeps a dialog inside the available area whenever its content makes it
// larger after it opened (a message box lays its texts out as it shows).
class KeptInsideAvailableArea final : public QObject {
public:
    explicit KeptInsideAvailableArea(QDialog& dialog)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !m_fitting) {
            m_fitting = true;
            fit(&m_dialog, event->type() == QEvent::Show);
            m_fitting = false;
        }
        return false;
    }

private:
    QDialog& m_dialog;
    bool m_fitting = false;
};

} // namespace

void keepInsideAvailableArea(QDialog& dialog)
{
    fit(&dialog, true);
    dialog.installEventFilter(new KeptInsideAvailableArea(dialog));
}

} // namespace vell::design
