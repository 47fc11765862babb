/*
 * Asks the user to confirm clearing the history: it fills the keyed texts into a warning box,
 * suspends until the box is answered, and yields true only for a click on the confirming button.
 */
#include "Dictation/DictationMessageBoxPresenter.h"

#include "Core/KeyedTextTable.h"
#include "Platform/DialogAnswer.h"

#include <QMessageBox>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> DictationMessageBoxPresenter::confirmClearHistory(int count)
{
    QString message = KeyedTextTable::text(QStringLiteral("dictation.history.clearConfirm.message"));
    message.replace(QStringLiteral("%n"), QString::number(count));
    auto* box = new QMessageBox(QMessageBox::Warning,
        KeyedTextTable::text(QStringLiteral("dictation.history.clearConfirm.title")), message, QMessageBox::NoButton,
        m_window);
    box->setTextFormat(Qt::PlainText);
    QPushButton* yes = box->addButton(
        KeyedTextTable::text(QStringLiteral("dictation.history.clearConfirm.confirm")), QMessageBox::DestructiveRole);
    box->addButton(KeyedTextTable::text(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
    // The box can be deleted while the coroutine is suspended, so it is read through the guard
    // afterwards; a box that is gone counts as a no.
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

} // namespace vell
