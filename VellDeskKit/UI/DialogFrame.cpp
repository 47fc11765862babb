#include "UI/DialogFrame.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QVariant>
#include <algorithm>

namespace vell::ui {

namespace {

constexpr const char* kFixedToContent = "vellFixedToContent";

// Keeps a sheet at the width it opened with and the height its content asks
// for at that width, again whenever its content changes.
class FixedToContent final : public QObject {
public:
    explicit FixedToContent(QDialog& dialog)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
            fit();
        return false;
    }

private:
    void fit()
    {
        QLayout* layout = m_dialog.layout();
        if (!layout || !m_dialog.isVisible())
            return;
        const int width = std::max(m_dialog.width(), layout->totalMinimumSize().width());
        const int height = std::max(
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height(),
            layout->totalMinimumSize().height());
        if (m_dialog.minimumSize() != QSize(width, height) || m_dialog.maximumSize() != QSize(width, height))
            m_dialog.setFixedSize(width, height);
    }

    QDialog& m_dialog;
};

} // namespace

void frameAsDialog(QDialog* dialog)
{
    if (!dialog)
        return;
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // A message box sizes itself to its text.
    if (qobject_cast<QMessageBox*>(dialog) || dialog->property(kFixedToContent).toBool())
        return;
    dialog->setProperty(kFixedToContent, true);
    new FixedToContent(*dialog);
}

} // namespace vell::ui
