#include "Platform/DialogAnswer.h"

#include <QCompleter>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <coroutine>
#include <memory>
#include <utility>

namespace vell {

namespace {

// Resumes the waiting coroutine from the event loop once the dialog is
// answered or destroyed, whichever comes first. The connections' context is
// the application, so neither a deleted dialog nor its pending deletion can
// drop the wake-up.
struct AnsweredOrGone {
    QPointer<QDialog> dialog;

    bool await_ready() const noexcept { return dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto fired = std::make_shared<bool>(false);
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        auto wake = [waiting, fired, connections] {
            if (std::exchange(*fired, true))
                return;
            for (QMetaObject::Connection& connection : *connections)
                QObject::disconnect(connection);
            QMetaObject::invokeMethod(
                qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        (*connections)[0] = QObject::connect(dialog, &QDialog::finished, qApp, wake);
        (*connections)[1] = QObject::connect(dialog, &QObject::destroyed, qApp, wake);
    }

    void await_resume() const noexcept { }
};

// Return never confirms what cannot be taken back: in a question with a
// destructive answer the cancel answer is the default (and Escape's), and it
// holds the focus, so that Return on either button's turn cancels.
void cancelByDefaultWhereDestructive(QMessageBox* box)
{
    bool destructive = false;
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        if (role == QMessageBox::DestructiveRole)
            destructive = true;
        else if (role == QMessageBox::RejectRole && !cancel)
            cancel = qobject_cast<QPushButton*>(button);
    }
    if (!destructive || !cancel)
        return;
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
}

} // namespace

void putQuestionInText(QMessageBox* box)
{
    const QString question = box->windowTitle();
    if (question.isEmpty() || box->text() == question || !box->informativeText().isEmpty())
        return;
    box->setInformativeText(box->text());
    box->setText(question);
}

QCoro::Task<void> openUntilAnswered(QDialog* dialog)
{
    Q_ASSERT(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        cancelByDefaultWhereDestructive(box);
    }
    QPointer<QDialog> guard(dialog);
    dialog->open();
    // A file dialog completes the typed name in its field, not in a list
    // below it: Return in that list answers the dialog while the list still
    // holds the keyboard, and under a window manager the window behind is
    // then given the focus back during the grab, which Qt does not take for
    // an activation: the window is left with no keyboard focus at all.
    if (auto* files = qobject_cast<QFileDialog*>(dialog))
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && name->completer())
            name->completer()->setCompletionMode(QCompleter::InlineCompletion);
    AnsweredOrGone answer { guard };
    co_await answer;
    if (guard)
        guard->deleteLater();
}

QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    co_await openUntilAnswered(dialog);
    if (!guard)
        co_return std::nullopt;
    std::optional<QString> chosen;
    if (guard->result() == QDialog::Accepted && !guard->selectedFiles().isEmpty())
        chosen = guard->selectedFiles().constFirst();
    guard->deleteLater();
    co_return chosen;
}

} // namespace vell
