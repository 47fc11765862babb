#include "Platform/DialogPresenter.h"

#include "Core/KeyedTextTable.h"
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
    QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
    box->addButton(KeyedTextTable::text(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

QCoro::Task<bool> DialogPresenter::confirmSignOutWithPendingBackups(int pendingBackups)
{
    QString message = KeyedTextTable::text(QStringLiteral("settings.signOutConfirm.pendingBackups"));
    message.replace(QStringLiteral("%n"), QString::number(pendingBackups));
    co_return co_await ask(KeyedTextTable::text(QStringLiteral("settings.signOutConfirm.title")), message,
        KeyedTextTable::text(QStringLiteral("settings.signOutConfirm.confirm")));
}

QCoro::Task<bool> DialogPresenter::confirmQuitWhileRecording()
{
    co_return co_await ask(KeyedTextTable::text(QStringLiteral("quitConfirm.title")),
        KeyedTextTable::text(QStringLiteral("quitConfirm.message")),
        KeyedTextTable::text(QStringLiteral("quitConfirm.confirm")));
}

void DialogPresenter::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vell
