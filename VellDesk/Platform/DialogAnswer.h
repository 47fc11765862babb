#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QDialog;
class QFileDialog;

namespace vell {

// Opens a dialog window-modal and waits for its answer on the ordinary event
// loop (no nested one). The dialog stays alive afterwards so that the caller
// can read what was chosen, then hands it to deleteLater(); it must not delete
// itself on close, because that deletion would drop the queued wake-up of the
// waiting coroutine and leave the question unanswered for ever. Ends without
// an answer when the dialog is destroyed meanwhile (its window went away).
QCoro::Task<void> openUntilAnswered(QDialog* dialog);

// Opens a file dialog as above and gives its first chosen path once accepted;
// nothing when cancelled or gone. The dialog is handed to deleteLater().
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog);

} // namespace vell
