/*
 * Lets the user type or paste a draft and reports edits and submits, while the owner keeps the
 * draft. An edit goes out as draftChanged, and the owner answers through setInputs, which sets the
 * button, spinner and hint from the draft and the adding state. A flag raised around the
 * programmatic text change keeps that answer from coming back as another edit. The field's height
 * follows its text within fixed bounds.
 */
#include "Inbox/InboxPasteComposer.h"

#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Inbox/InboxWidgets.h"
#include "UI/StyleRole.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vell {

InboxPasteField::InboxPasteField(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

// Only Shift makes Return break the line; with another modifier, such as Ctrl, it still submits. A
// submitting key never reaches the base class, which would put a line break into the draft.
void InboxPasteField::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

InboxPasteComposer::InboxPasteComposer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mac-inbox-paste-composer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    layout->setSpacing(design::space::s);
    m_heading = new QLabel(this);
    design::setTextStyle(m_heading, design::TextStyle::headline);
    layout->addWidget(m_heading);
    m_field = new InboxPasteField(this);
    m_field->setObjectName(QStringLiteral("mac-inbox-paste-field"));
    design::setTextStyle(m_field, design::TextStyle::callout);
    // Tab moves the focus on to the button instead of putting a tab into the draft.
    m_field->setTabChangesFocus(true);
    layout->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->setSpacing(design::space::s);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("mac-inbox-paste-primary-button"));
    m_save->setDefault(true);
    ui::setStyleRole(m_save, QStringLiteral("prominent-button"));
    // A layout inside the button centres the spinner on it, where the title stands when no add
    // runs.
    auto* inside = new QHBoxLayout(m_save);
    inside->setContentsMargins(design::space::s, 0, design::space::s, 0);
    m_busy = makeInboxSpinner(m_save);
    m_busy->setObjectName(QStringLiteral("mac-inbox-paste-busy"));
    m_busy->hide();
    inside->addWidget(m_busy, 0, Qt::AlignCenter);
    row->addWidget(m_save);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("mac-inbox-paste-hint"));
    design::setTextStyle(m_hint, design::TextStyle::label);
    // The hint wraps beside the button rather than widen the pane.
    m_hint->setWordWrap(true);
    row->addWidget(m_hint, 1);
    layout->addLayout(row);

    connect(m_field, &InboxPasteField::submitted, this, &InboxPasteComposer::submitted);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_save->isEnabled())
            Q_EMIT submitted();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingDraft)
            Q_EMIT draftChanged(m_field->toPlainText());
    });
    retranslate();
    fitHeight();
}

void InboxPasteComposer::retranslate()
{
    m_heading->setText(InboxTr::tr("Paste link or text"));
    m_field->setPlaceholderText(InboxTr::tr("Paste a link, note, transcript, or any text..."));
    m_hint->setText(InboxTr::tr("Paste text or a link to continue."));
    design::setTextTone(m_hint, design::TextTone::secondary);
}

// The draft is compared first because setPlainText puts the cursor back to the start and drops the
// undo history, which would disturb the user at each echo of their own typing.
void InboxPasteComposer::setInputs(const QString& draft, bool isAdding, const QString& submitTitle)
{
    if (m_field->toPlainText() != draft) {
        // textChanged fires inside setPlainText, so the flag must be up before the call and down
        // right after it.
        m_settingDraft = true;
        m_field->setPlainText(draft);
        m_settingDraft = false;
    }
    m_isAdding = isAdding;
    m_submitTitle = submitTitle;
    const bool blank = trimmedDraft(draft).isEmpty();
    // The title makes way for the spinner while an add runs; the accessible name keeps it for
    // screen readers.
    m_save->setText(isAdding ? QString() : design::escapeMnemonic(submitTitle));
    m_save->setAccessibleName(submitTitle);
    m_busy->setVisible(isAdding);
    // Without its title the button could shrink to the spinner, so it gets at least 64 pixels, and
    // a larger minimum stays.
    if (isAdding)
        m_save->setMinimumWidth(std::max(m_save->minimumWidth(), 64));
    m_save->setEnabled(!blank && !isAdding);
    m_hint->setVisible(blank);
}

// Counts lines as wrapped, with a block not laid out yet counted as one, and keeps the result
// between 4 and 8. Two lines still give a field of 4, and twelve give 8 and scroll. With a line
// spacing of 16, a frame of 1 and a document margin of 4, four lines make 64 + 10 + 4 = 78 pixels.
void InboxPasteComposer::fitHeight()
{
    const QFontMetrics metrics(m_field->font());
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 4, 8);
    const int frame = m_field->frameWidth() * 2 + static_cast<int>(m_field->document()->documentMargin() * 2);
    m_field->setFixedHeight(metrics.lineSpacing() * lines + frame + 4);
}

void InboxPasteComposer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInboxPanel(this, painter);
}

} // namespace vell

#include "moc_InboxPasteComposer.cpp"
