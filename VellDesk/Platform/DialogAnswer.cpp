#include "Platform/DialogAnswer.h"

#include "Design/DialogPlacement.h"
#include "Design/FocusRing.h"
#include "UI/DialogFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>
#include <utility>

namespace vell {

namespace {

// Paints the keyboard's ring over a list after the list has painted itself.
class RingOverPlaces final : public QObject {
public:
    explicit RingOverPlaces(QAbstractItemView& list)
        : QObject(&list)
        , m_list(list)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_painting || watched != m_list.viewport())
            return false;
        m_painting = true;
        QCoreApplication::sendEvent(watched, event);
        m_painting = false;
        if (m_list.hasFocus() && !m_list.currentIndex().isValid()) {
            QPainter painter(m_list.viewport());
            design::paintFocusRing(m_list, painter);
        }
        return true;
    }

private:
    QAbstractItemView& m_list;
    bool m_painting = false;
};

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

// Nothing but the user moves the focus in a question once it shows: not its
// window's activation (which gives the focus to the first button where Qt
// finds none kept), not a restyle of the whole application, not a button
// disabled or shown anew. Tab, the arrows and the mouse move it as ever.
class HeldFocus final : public QObject {
public:
    HeldFocus(QDialog& dialog, QWidget& held)
        : QObject(&dialog)
        , m_dialog(dialog)
        , m_held(&held)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_released || !m_held || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != &m_dialog)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_released = true;
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right
                || key == Qt::Key_Up || key == Qt::Key_Down) {
                m_released = true;
                break;
            }
            // A key that answers goes to the held button, wherever the
            // focus was put meanwhile.
            if (QApplication::focusWidget() != m_held) {
                m_held->setFocus(Qt::OtherFocusReason);
                if (QApplication::focusWidget() == m_held && watched != m_held) {
                    const auto* pressed = static_cast<QKeyEvent*>(event);
                    QKeyEvent again(pressed->type(), pressed->key(), pressed->modifiers(), pressed->text(),
                        pressed->isAutoRepeat(), static_cast<ushort>(pressed->count()));
                    QCoreApplication::sendEvent(m_held, &again);
                    return true;
                }
            }
            break;
        }
        case QEvent::FocusIn:
            if (widget != m_held)
                QMetaObject::invokeMethod(this, &HeldFocus::takeBack, Qt::QueuedConnection);
            break;
        case QEvent::WindowActivate:
            if (widget == &m_dialog)
                QMetaObject::invokeMethod(this, &HeldFocus::takeBack, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void takeBack()
    {
        if (m_released || !m_held || !m_held->isVisible() || !m_held->isEnabled())
            return;
        if (QApplication::focusWidget() != m_held
            && (m_dialog.isActiveWindow() || !m_dialog.focusWidget() || m_dialog.focusWidget() != m_held))
            m_held->setFocus(Qt::OtherFocusReason);
    }

    QDialog& m_dialog;
    QPointer<QWidget> m_held;
    bool m_released = false;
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
    // A question or a sheet, not a file dialog: a close button only.
    if (!qobject_cast<QFileDialog*>(dialog))
        ui::frameAsDialog(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        cancelByDefaultWhereDestructive(box);
    QPointer<QDialog> guard(dialog);
    dialog->open();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // The answer it opens on: its default, which is its cancel answer
        // where another is destructive.
        QWidget* held = box->defaultButton();
        if (!held)
            held = box->focusWidget();
        if (held && held->window() == box)
            new HeldFocus(*box, *held);
    }
    // Qt makes a file dialog's widgets as it opens them. It completes the
    // typed name in its field, not in a list below it: Return in that list
    // answers the dialog while the list still
    // holds the keyboard, and under a window manager the window behind is
    // then given the focus back during the grab, which Qt does not take for
    // an activation: the window is left with no keyboard focus at all.
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && name->completer())
            name->completer()->setCompletionMode(QCompleter::InlineCompletion);
        // The choice of types names each kind of file, not its list of
        // patterns, which alone made the dialog wider than a small screen.
        files->setOption(QFileDialog::HideNameFilterDetails);
        // The kind of file asked for shows whole, in the longer Russian too:
        // the dialog is made as wide as its choice.
        if (auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            types->setMinimumWidth(types->sizeHint().width());
        }
        // Its places draw no ring of their own when none of them is the
        // folder shown (a row made current there would open that place).
        if (auto* places = files->findChild<QAbstractItemView*>(QStringLiteral("sidebar")))
            places->viewport()->installEventFilter(new RingOverPlaces(*places));
    }
    // Placed and sized inside what the screen leaves it, on a small screen
    // too, and kept there as its content changes.
    design::keepInsideAvailableArea(*dialog);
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
