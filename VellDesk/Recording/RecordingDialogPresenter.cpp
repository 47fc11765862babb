/*
 * Asks yes/no and name questions in dialogs and places a popover next to its anchor. The yes/no
 * questions only choose their wording and pass it to ask(), which answers true when the confirming
 * button was clicked and false otherwise. The name question builds its own dialog and yields the
 * text or nothing. A dialog is awaited through openUntilAnswered(), so the calling coroutine is
 * suspended meanwhile, and what follows the wait must not rely on the dialog still existing. The
 * popover functions run straight through without waiting.
 */
#include "Recording/RecordingDialogPresenter.h"

#include "Platform/DialogAnswer.h"
#include "Recording/RecordingTr.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vell {

namespace {

struct RecordingDialogPresenterTr {
    Q_DECLARE_TR_FUNCTIONS(RecordingDialogPresenter)
};

} // namespace

// The strings are taken by value so that the coroutine frame owns them across the wait. context is
// read only before the wait, so it may go away while the question is open.
QCoro::Task<bool> RecordingDialogPresenter::ask(
    QWidget* context, QString title, QString message, QString confirm, bool destructive)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new QMessageBox(window);
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    if (!message.isEmpty())
        box->setInformativeText(message);
    QPushButton* yes = box->addButton(confirm, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    //: Recording question: button that answers no
    QPushButton* no = box->addButton(RecordingTr::tr("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both answer no, whether or not the question is destructive; confirming
    // takes a deliberate choice.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // The box can be destroyed during the wait, for instance with its parent window. The guard is
    // then null and the answer is no; yes is only compared, never dereferenced.
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == yes;
}

QCoro::Task<bool> RecordingDialogPresenter::confirmDiscardRecording(QWidget* context)
{
    co_return co_await ask(context, RecordingTr::tr("Discard this recording?"),
        RecordingTr::tr("The audio and the transcript of this recording will be deleted. This cannot be undone."),
        //: Discard-recording question: button that deletes the recording
        RecordingTr::tr("Discard"), true);
}

QCoro::Task<bool> RecordingDialogPresenter::confirmPermanentDelete(QWidget* context, int count)
{
    const QString body = RecordingTr::tr(
        "Recordings to delete: %n. They will be removed from the trash for good. This cannot be undone.", nullptr,
        count);
    co_return co_await ask(
        context, RecordingTr::tr("Delete permanently?"), body, RecordingTr::tr("Delete Permanently"), true);
}

// No value means the dialog was not accepted, while an accepted empty field gives an empty string.
// The text is returned as typed, without trimming.
QCoro::Task<std::optional<QString>> RecordingDialogPresenter::askSpeakerName(QWidget* context, QString draft)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QDialog(window);
    dialog->setWindowTitle(RecordingDialogPresenterTr::tr("Rename speaker"));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(dialog);
    title->setTextFormat(Qt::PlainText);
    title->setText(dialog->windowTitle());
    column->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("rename-speaker-field"));
    //: Rename-speaker dialog: placeholder of the name field
    field->setPlaceholderText(RecordingDialogPresenterTr::tr("Name"));
    field->setText(draft);
    field->selectAll();
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    //: Rename-speaker dialog: button that saves the name
    QPushButton* save = buttons->addButton(RecordingDialogPresenterTr::tr("Save"), QDialogButtonBox::AcceptRole);
    //: Rename-speaker dialog: button that closes it without a change
    buttons->addButton(RecordingDialogPresenterTr::tr("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The text is read when the dialog is answered, before it goes away.
    auto text = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [text, field] { *text = field->text(); });
    co_await openUntilAnswered(dialog);
    // text is shared with the accepted handler, so reading it here touches neither the dialog nor
    // the field.
    co_return *text;
}

QCoro::Task<bool> RecordingDialogPresenter::confirmDeletePerson(QWidget* context, QString displayName)
{
    const QString title = RecordingDialogPresenterTr::tr("Delete “%1”?").arg(displayName);
    //: Delete-speaker question: button that deletes the speaker
    co_return co_await ask(context, title, QString(), RecordingDialogPresenterTr::tr("Delete"), true);
}

QCoro::Task<bool> RecordingDialogPresenter::confirmMergePerson(QWidget* context, QString intoName)
{
    const QString message = RecordingDialogPresenterTr::tr(
        "A speaker named “%1” already exists. Merge into it? All recordings using the renamed speaker move to it.")
                                .arg(intoName);
    co_return co_await ask(context, RecordingDialogPresenterTr::tr("Merge speakers?"), message,
        //: Merge-speakers question: button that merges the two speakers
        RecordingDialogPresenterTr::tr("Merge"), false);
}

void RecordingDialogPresenter::showPopover(QWidget* popover, QWidget* anchor)
{
    // The size has to be settled first, because the placement below calculates with the popover's
    // width and height.
    popover->adjustSize();
    QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    // Inside the window it belongs to (where it fits there), and on the screen.
    QRect room = anchor->screen() ? anchor->screen()->availableGeometry() : QRect();
    if (const QWidget* window = anchor->window(); window && window != popover) {
        const QRect inWindow = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        room = room.isNull() ? inWindow : room.intersected(inWindow);
    }
    if (!room.isEmpty()) {
        // QRect::right() is the last pixel inside, hence the + 1. In a room from 0 to 799 a
        // popover 300 wide starts at 500 at most, so an anchor at 650 gives 500. For a popover
        // wider than the room the inner max keeps the upper bound from falling under the lower
        // one, which std::clamp requires.
        below.setX(std::clamp(below.x(), room.left(), std::max(room.left(), room.right() + 1 - popover->width())));
        // Without space below, the popover goes above the anchor. With the anchor's top at 560,
        // its height 24, a popover 200 high and a room ending at 599, the top would be 588 and the
        // end 788, so it moves to 560 - 200 - 4 = 356.
        if (below.y() + popover->height() > room.bottom() + 1)
            below.setY(std::max(room.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - popover->height() - 4));
    }
    popover->move(below);
    popover->show();
    // Its frame, as it is once shown, keeps inside too.
    const QRect frame = popover->frameGeometry();
    if (room.isEmpty() || room.contains(frame))
        return;
    // One term pushes in from the left edge, the other from the right. A frame from 520 to 819 in
    // a room from 0 to 799 gives 0 - 20, a shift of 20 to the left.
    const int dx = std::max(0, room.left() - frame.left()) + std::min(0, room.right() - frame.right());
    const int dy = std::max(0, room.top() - frame.top()) + std::min(0, room.bottom() - frame.bottom());
    popover->move(popover->pos() + QPoint(dx, dy));
}

void RecordingDialogPresenter::hidePopover(QWidget* popover)
{
    popover->hide();
}

} // namespace vell
