#include "Dictation/DictationMessageBoxPresenter.h"

#include "Shell/BundleStrings.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> DictationMessageBoxPresenter::confirmClearHistory(int count)
{
    QString message = BundleStrings::text(QStringLiteral("dictation.history.clearConfirm.message"));
    message.replace(QStringLiteral("%n"), QString::number(count));
    auto* box = new QMessageBox(QMessageBox::Warning,
        BundleStrings::text(QStringLiteral("dictation.history.clearConfirm.title")), message, QMessageBox::NoButton,
        m_window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(
        BundleStrings::text(QStringLiteral("dictation.history.clearConfirm.confirm")), QMessageBox::DestructiveRole);
    box->addButton(BundleStrings::text(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    box->open();
    co_await qCoro(box, &QMessageBox::finished);
    co_return guard && box->clickedButton() == yes;
}

} // namespace vell
