/*
 * Shows message boxes over m_window and turns the user's answer into a coroutine result. Both
 * confirmations go through ask(), which waits in openUntilAnswered() and then compares the clicked
 * button; the update notice has a single button and returns nothing. setText() stands apart and
 * writes to the clipboard.
 */
#include "Platform/DialogPresenter.h"

#include "Core/SignOutText.h"
#include "Core/TextContexts.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/DialogAnswer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> DialogPresenter::ask(QString title, QString message, QString confirm)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, m_window);
    box->setTextFormat(Qt::PlainText);
    // The destructive role, with a reject button beside it, makes openUntilAnswered() choose
    // Cancel as the default and Escape answer.
    QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
    //: Question dialog: button that answers no
    box->addButton(ShellTr::tr("Cancel"), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    // openUntilAnswered() only schedules the box's deletion, so the clicked button can still be
    // read here; a box destroyed while open counts as no.
    co_return guard && guard->clickedButton() == yes;
}

QCoro::Task<bool> DialogPresenter::confirmSignOutWithPendingBackups(int pendingBackups)
{
    co_return co_await ask(
        ShellTr::tr("Sign out?"), signOutMessage(pendingBackups), ShellTr::tr("Sign Out and Remove"));
}

QCoro::Task<bool> DialogPresenter::confirmQuitWhileRecording()
{
    co_return co_await ask(ShellTr::tr("A recording is running"),
        ShellTr::tr("Quitting now stops the recording. Quit VellDesk?"), ShellTr::tr("Stop and Quit"));
}

QCoro::Task<void> DialogPresenter::tellUpdatesComeWithPackages()
{
    auto* box = new QMessageBox(QMessageBox::Information, ShellTr::tr("Updates come with your system"),
        ShellTr::tr("VellDesk is updated by your system's package manager, as your other applications are. "
                    "Install new versions there."),
        QMessageBox::NoButton, m_window);
    box->setTextFormat(Qt::PlainText);
    //: Message dialog: button that closes it
    box->addButton(ShellTr::tr("OK"), QMessageBox::AcceptRole);
    putQuestionInText(box);
    co_await openUntilAnswered(box);
}

void DialogPresenter::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vell
