#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QDialog;
class QFileDialog;
class QMessageBox;

namespace vell {

// Opens a dialog window-modal and waits for its answer on the ordinary event
// loop (no nested one). The dialog stays alive afterwards so that the caller
// can read what was chosen, then hands it to deleteLater(); it must not delete
// itself on close, because that deletion would drop the queued wake-up of the
// waiting coroutine and leave the question unanswered for ever. Ends without
// an answer when the dialog is destroyed meanwhile (its window went away).
// A message box or a sheet gets a close button only, no minimise or maximise
// (ui::frameAsDialog), and where one of a message box's answers is
// destructive, its cancel answer is the default.
QCoro::Task<void> openUntilAnswered(QDialog* dialog);

// A message box made with its question as the window's title and the
// detail as its text gets the question as its text and the detail below
// it: a window title is cut, or not shown at all, on many desktops.
void putQuestionInText(QMessageBox* box);

// Opens a file dialog as above and gives its first chosen path once accepted;
// nothing when cancelled or gone. The dialog is handed to deleteLater().
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog);

} // namespace vell
