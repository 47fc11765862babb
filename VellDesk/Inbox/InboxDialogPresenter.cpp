#include "Inbox/InboxDialogPresenter.h"

#include "Inbox/InboxText.h"
#include "Inbox/InboxUploadPhase.h"
#include "Platform/DialogAnswer.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace vell {

QCoro::Task<std::optional<QString>> InboxDialogPresenter::chooseUploadFile(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QFileDialog(window, inboxText("picker.title"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(inboxUploadNameFilters());
    co_return co_await chosenFile(dialog);
}

QCoro::Task<bool> InboxDialogPresenter::confirmDeleteItem(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, inboxText("item.confirmDelete.title"),
        inboxText("item.confirmDelete.message"), QMessageBox::NoButton, window);
    box->setTextFormat(Qt::PlainText);
    QPushButton* confirm = box->addButton(inboxText("item.confirmDelete.confirm"), QMessageBox::DestructiveRole);
    box->addButton(inboxText("item.confirmDelete.cancel"), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == confirm;
}

void InboxDialogPresenter::openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace vell
