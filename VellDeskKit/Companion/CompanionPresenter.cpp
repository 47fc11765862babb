/*
 * Shows the assistant's sheets and its delete question as window-modal dialogs that don't block:
 * open() returns at once, and the answer arrives through a callback.
 */
#include "Companion/CompanionPresenter.h"

#include "UI/DialogFrame.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace vell {

void DialogCompanionPresenter::showSheet(QDialog* sheet)
{
    // A sheet already on screen is not framed a second time.
    if (!sheet->isVisible())
        ui::frameAsDialog(sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void DialogCompanionPresenter::hideSheet(QDialog* sheet)
{
    sheet->hide();
}

void DialogCompanionPresenter::confirmDelete(QWidget* parent, const QString& title, const QString& message,
    const QString& deleteText, const QString& cancelText, std::function<void(bool)> answer)
{
    auto* box = new QMessageBox(parent);
    ui::frameAsDialog(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton* remove = box->addButton(deleteText, QMessageBox::DestructiveRole);
    box->addButton(cancelText, QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    // Shared so that the handler can change it through its const capture; the answer is given once
    // at most.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, remove, answer, answered](int) {
        if (std::exchange(*answered, true))
            return;
        // Anything but the delete button, Escape included, answers false.
        answer(box->clickedButton() == remove);
    });
    box->open();
}

} // namespace vell
