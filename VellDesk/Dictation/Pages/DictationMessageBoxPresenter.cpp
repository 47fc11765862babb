/*
 * Asks whether the whole dictation history may be cleared. The coroutine is suspended while the
 * box is open and yields true only if the box still exists afterwards and its destructive button
 * was the one clicked.
 */
#include "Dictation/Pages/DictationMessageBoxPresenter.h"

#include "Dictation/Pages/DictationTr.h"
#include "Platform/DialogAnswer.h"

#include <QMessageBox>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> DictationMessageBoxPresenter::confirmClearHistory(int count)
{
    // English has a singular of its own.
    const char* one = QT_TRANSLATE_N_NOOP(
        "Dictation", "This deletes %n dictation from this computer and from your account. This cannot be undone.");
    const char* many = QT_TRANSLATE_N_NOOP(
        "Dictation", "This deletes all %n dictations from this computer and from your account. This cannot be undone.");
    // The count both picks the sentence and fills its %n: 1 takes the first text, 0 or 5 the
    // second.
    const QString message = DictationTr::tr(count == 1 ? one : many, nullptr, count);
    auto* box = new QMessageBox(
        QMessageBox::Warning, DictationTr::tr("Clear all dictations?"), message, QMessageBox::NoButton, m_window);
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    QPushButton* yes = box->addButton(DictationTr::tr("Clear All"), QMessageBox::DestructiveRole);
    //: Dictation history: button of the clear-all question that keeps the history
    box->addButton(DictationTr::tr("Cancel"), QMessageBox::RejectRole);
    // The box is a child of the window and can be deleted with it during the wait; the guard is
    // then null and the answer is no.
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

} // namespace vell
