/*
 * Puts the inbox's questions to the user and hands web links to the desktop. Both questions are
 * coroutines: they build a dialog on the window of the given widget, suspend until it closes, and
 * resume with the answer. No state is kept between calls.
 */
#include "Inbox/InboxDialogPresenter.h"

#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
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
    auto* dialog = new QFileDialog(window, InboxTr::tr("Upload File"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(inboxUploadNameFilters());
    co_return co_await chosenFile(dialog);
}

QCoro::Task<bool> InboxDialogPresenter::confirmDeleteItem(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, InboxTr::tr("Delete this item?"),
        InboxTr::tr("The item and its summary are deleted for good. This cannot be undone."), QMessageBox::NoButton,
        window);
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    //: Inbox: button of the delete question that deletes the conversation
    QPushButton* confirm = box->addButton(InboxTr::tr("Delete"), QMessageBox::DestructiveRole);
    //: Inbox: button of the delete question that keeps the conversation
    box->addButton(InboxTr::tr("Cancel"), QMessageBox::RejectRole);
    // The box is a child of the window, so it can be destroyed while the answer is awaited. The
    // guard then turns null and the result is false: without a press of the Delete button, nothing
    // counts as a yes.
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == confirm;
}

void InboxDialogPresenter::openUrl(const QUrl& url)
{
    // Links with another scheme, such as file: or mailto:, are dropped without a message.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace vell
