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
    auto* dialog = new QFileDialog(window, inboxText(QT_TRANSLATE_NOOP("Inbox", "Upload File")));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(inboxUploadNameFilters());
    co_return co_await chosenFile(dialog);
}

QCoro::Task<bool> InboxDialogPresenter::confirmDeleteItem(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, inboxText(QT_TRANSLATE_NOOP("Inbox", "Delete this item?")),
        inboxText(QT_TRANSLATE_NOOP("Inbox", "The item and its summary are deleted for good. This cannot be undone.")),
        QMessageBox::NoButton, window);
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    QPushButton* confirm
        = box->addButton(inboxText(QT_TRANSLATE_NOOP("Inbox", "Delete")), QMessageBox::DestructiveRole);
    box->addButton(inboxText(QT_TRANSLATE_NOOP("Inbox", "Cancel")), QMessageBox::RejectRole);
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
