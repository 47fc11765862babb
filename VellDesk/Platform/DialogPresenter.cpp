#include "Platform/DialogPresenter.h"

#include "Platform/DialogAnswer.h"
#include "Shell/BundleStrings.h"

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
    box->addButton(BundleStrings::text(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

QCoro::Task<bool> DialogPresenter::confirmSignOutWithPendingBackups(int pendingBackups)
{
    QString message = BundleStrings::text(QStringLiteral("settings.signOutConfirm.pendingBackups"));
    message.replace(QStringLiteral("%n"), QString::number(pendingBackups));
    co_return co_await ask(BundleStrings::text(QStringLiteral("settings.signOutConfirm.title")), message,
        BundleStrings::text(QStringLiteral("settings.signOutConfirm.confirm")));
}

QCoro::Task<bool> DialogPresenter::confirmQuitWhileRecording()
{
    co_return co_await ask(BundleStrings::text(QStringLiteral("quitConfirm.title")),
        BundleStrings::text(QStringLiteral("quitConfirm.message")),
        BundleStrings::text(QStringLiteral("quitConfirm.confirm")));
}

void DialogPresenter::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vell
