/*
 * Turns a question or notice into a message box and suspends the calling coroutine until it is
 * answered. Both kinds of question take one path, which sets the icon, button roles and default
 * button by whether the action is destructive. Copying and opening links are passed directly to
 * Qt.
 */
#include "Settings/SettingsDialogPresenter.h"

#include "Platform/DialogAnswer.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> SettingsDialogPresenter::confirm(
    QString title, QString message, QString confirmLabel, QString cancelLabel, bool destructive)
{
    return confirmIdentified(
        std::move(title), std::move(message), std::move(confirmLabel), std::move(cancelLabel), destructive, QString());
}

QCoro::Task<bool> SettingsDialogPresenter::confirmIdentified(QString title, QString message, QString confirmLabel,
    QString cancelLabel, bool destructive, QString confirmIdentifier)
{
    auto* box = new QMessageBox(
        destructive ? QMessageBox::Warning : QMessageBox::Question, title, message, QMessageBox::NoButton, m_window);
    // Under Qt's default automatic format, a message that looks like HTML would be rendered as
    // markup.
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    QPushButton* yes
        = box->addButton(confirmLabel, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    if (!confirmIdentifier.isEmpty())
        yes->setObjectName(confirmIdentifier);
    QPushButton* no = box->addButton(cancelLabel, QMessageBox::RejectRole);
    // Return on a destructive question lands on the cancelling button; Escape cancels either kind.
    box->setDefaultButton(destructive ? no : yes);
    box->setEscapeButton(no);
    // The box can be destroyed during the wait, for instance along with its parent window; the
    // guard is then null and the answer is no.
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

QCoro::Task<void> SettingsDialogPresenter::alert(QString title, QString message, QString okLabel)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, m_window);
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    QPushButton* ok = box->addButton(okLabel, QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    co_await openUntilAnswered(box);
}

void SettingsDialogPresenter::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool SettingsDialogPresenter::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace vell
