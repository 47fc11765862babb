/*
 * Asks the user through Qt dialogs from coroutines: each builds its dialog, suspends until it is
 * answered and returns an optional that is empty when there is no answer. The context widget
 * serves only to find the parent window and may be null.
 */
#include "MainWindow/MainWindowDialogPresenter.h"

#include "Platform/DialogAnswer.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace vell {

QCoro::Task<std::optional<int>> MainWindowDialogPresenter::showAlert(QWidget* context, MainWindowAlert alert)
{
    QWidget* window = context ? context->window() : nullptr;
    // The parent window can delete the box while the coroutine is suspended; the QPointer then
    // turns null, which is checked before the box is touched again.
    QPointer<QMessageBox> box = new QMessageBox(window);
    box->setObjectName(alert.identifier);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    std::vector<QPushButton*> buttons;
    for (const MainWindowAlert::Button& button : alert.buttons) {
        const auto role = button.role == MainWindowAlert::Role::cancel ? QMessageBox::RejectRole
            : button.role == MainWindowAlert::Role::destructive        ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole;
        // Buttons are kept in the order of alert.buttons, so a position found here is the index
        // the caller gets back.
        buttons.push_back(box->addButton(button.title, role));
    }
    co_await openUntilAnswered(box);
    if (!box)
        co_return std::nullopt;
    std::optional<int> answer;
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box->clickedButton() == buttons[index])
            answer = static_cast<int>(index);
    }
    box->deleteLater();
    co_return answer;
}

QCoro::Task<std::optional<QString>> MainWindowDialogPresenter::chooseAudioFile(
    QWidget* context, QString title, QStringList extensions)
{
    QWidget* window = context ? context->window() : nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(window, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // Title "Import" with mp3 and wav gives "Import (*.mp3 *.wav)".
    dialog->setNameFilter(title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    co_return co_await chosenFile(dialog);
}

void MainWindowDialogPresenter::openLink(const QUrl& url)
{
    // QUrl returns the scheme in lower case, so "HTTPS" passes too.
    if (url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace vell
