/*
 * Builds a small naming dialog and reports the user's choice through signals, leaving the owner to
 * act on it, read the field and close the sheet. Edits to the name and setBusy() both end in
 * refreshPrimary(), the one place that decides whether the primary button can be pressed.
 */
#include "Design/FolderNameSheet.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "UI/DialogFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vell {

FolderNameSheet::FolderNameSheet(Texts texts, bool canMoveSelection, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("folder-name-sheet"));
    setWindowTitle(texts.title);
    // A sheet over the window: a title and a close button, no minimise or
    // maximise.
    ui::frameAsDialog(this);
    setFixedWidth(720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    column->setSpacing(design::space::l);
    m_title = new QLabel(texts.title, this);
    m_title->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_title, design::TextStyle::title);
    column->addWidget(m_title);
    m_name = new VellTextField(this);
    m_name->setObjectName(QStringLiteral("folder-name-field"));
    m_name->setPlaceholderText(texts.placeholder);
    column->addWidget(m_name);
    // Without a selection to move, m_move stays null, so users of moveCheckbox() must check for
    // that.
    if (canMoveSelection) {
        m_move = new QCheckBox(texts.moveSelectionText, this);
        m_move->setObjectName(QStringLiteral("folder-name-move-selection"));
        column->addWidget(m_move);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(design::space::m);
    buttons->addStretch(1);
    m_cancel = new VellGhostButton(texts.cancelTitle, this);
    m_cancel->setObjectName(QStringLiteral("folder-name-cancel"));
    m_cancel->setFixedWidth(200);
    // Push buttons inside a dialog are auto-default unless told otherwise, and Return could then
    // press one.
    m_cancel->setAutoDefault(false);
    m_primary = new VellPrimaryButton(texts.primaryTitle, this);
    m_primary->setObjectName(QStringLiteral("folder-name-submit"));
    m_primary->setFixedWidth(200);
    m_primary->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);
    connect(m_name, &QLineEdit::textChanged, this, &FolderNameSheet::refreshPrimary);
    connect(m_cancel, &QPushButton::clicked, this, &FolderNameSheet::cancelRequested);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_primary->isEnabled())
            Q_EMIT submitRequested();
    });
    // The empty field has sent no textChanged yet, so the button's first state is set here.
    refreshPrimary();
}

void FolderNameSheet::setBusy(bool busy)
{
    // Typing during a request cannot enable the button again, since refreshPrimary() reads this
    // flag too. The field and Cancel stay usable.
    m_busy = busy;
    refreshPrimary();
}

void FolderNameSheet::refreshPrimary()
{
    // A name of three spaces trims to nothing and leaves the button disabled.
    const bool empty = m_name->text().trimmed().isEmpty();
    m_primary->setEnabled(!empty && !m_busy);
    m_primary->setDisabledLook(empty || m_busy);
}

void FolderNameSheet::keyPressEvent(QKeyEvent* event)
{
    // Return submits nothing; Escape closes like the platform's dismissal.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // QDialog turns Escape into reject(), which does not emit cancelRequested().
    QDialog::keyPressEvent(event);
}

} // namespace vell

#include "moc_FolderNameSheet.cpp"
