/*
 * Shows a centred icon, title, hint and row of buttons in place of an empty inbox list. The
 * constructor builds the widgets once without words; retranslate() then fills them from the
 * wording chosen by source filter and folder flag. The setters change that state and run
 * retranslate() again. Button clicks leave as signals, so the widget itself starts no recording,
 * upload or chat. The tile behind the icon is painted by the widget, in the accent colour
 * retranslate() stored.
 */
#include "Inbox/InboxEmptyState.h"

#include "Companion/FlowLayout.h"
#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// Holds pointers to string literals, so copies are cheap and nothing is freed. The texts are the
// untranslated sources: QT_TRANSLATE_NOOP just marks them for extraction, and the translation is
// looked up when they are displayed.
struct EmptyWording {
    const char* symbol;
    const char* title;
    const char* subtitle;
};

// The folder flag counts only while no source filter is set. With the filter on recordings, a
// folder and the inbox both say "No Recordings Yet".
EmptyWording wordingFor(const std::optional<InboxSourceKind>& kind, bool inFolder)
{
    // A folder's own list is not the inbox: its sources' titles still hold.
    if (!kind && inFolder)
        return { "folder", QT_TRANSLATE_NOOP("Inbox", "This Folder Is Empty"),
            QT_TRANSLATE_NOOP("Inbox", "Record, upload a file, paste a link, or ask Vell to work.") };
    if (!kind)
        return { "tray.full", QT_TRANSLATE_NOOP("Inbox", "Inbox Is Empty"),
            QT_TRANSLATE_NOOP("Inbox", "Record, upload a file, paste a link, or ask Vell to work.") };
    switch (*kind) {
    case InboxSourceKind::recording:
        return { "waveform", QT_TRANSLATE_NOOP("Inbox", "No Recordings Yet"),
            QT_TRANSLATE_NOOP("Inbox", "Record now or import audio/video.") };
    case InboxSourceKind::item:
        return { "doc.text", QT_TRANSLATE_NOOP("Inbox", "No Materials Yet"),
            QT_TRANSLATE_NOOP("Inbox", "Upload a file or paste a link/text.") };
    case InboxSourceKind::chat:
        return { "sparkles", QT_TRANSLATE_NOOP("Inbox", "No Vell Threads Yet"),
            QT_TRANSLATE_NOOP("Inbox", "Ask Vell to search, remember, plan, or act.") };
    }
    // Reached only by a value outside the enumerators; it falls back to the wording of the
    // unfiltered inbox.
    return { "tray.full", QT_TRANSLATE_NOOP("Inbox", "Inbox Is Empty"),
        QT_TRANSLATE_NOOP("Inbox", "Record, upload a file, paste a link, or ask Vell to work.") };
}

} // namespace

InboxEmptyState::InboxEmptyState(std::optional<InboxSourceKind> sourceKind, QWidget* parent)
    : QWidget(parent)
    , m_sourceKind(sourceKind)
{
    setObjectName(QStringLiteral("mac-inbox-empty-state"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    outer->setSpacing(design::space::l);
    // This stretch and the equal one added last share the spare height, which keeps the content
    // vertically centred.
    outer->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("mac-inbox-empty-icon"));
    m_icon->setFixedSize(62, 62);
    m_icon->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_icon, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xs);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("mac-inbox-empty-title"));
    design::setTextStyle(m_title, design::TextStyle::title2);
    m_title->setAlignment(Qt::AlignCenter);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("mac-inbox-empty-subtitle"));
    design::setTextStyle(m_subtitle, design::TextStyle::callout);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    outer->addLayout(texts);
    // One centred row, which wraps onto a second in a narrow column rather
    // than widen it.
    auto* buttonRow = new QWidget(this);
    auto* buttons = new FlowLayout(buttonRow, design::space::s);
    buttons->setCentred(true);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("mac-inbox-empty-record"));
    m_record->setDefault(true);
    m_upload = new QPushButton(this);
    m_upload->setObjectName(QStringLiteral("mac-inbox-empty-upload"));
    m_ask = new QPushButton(this);
    m_ask->setObjectName(QStringLiteral("mac-inbox-empty-ask"));
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("mac-inbox-empty-more"));
    // A click opens the menu at once and the button has no action of its own, which is why no
    // clicked signal is connected for it below.
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // QToolButton::setMenu() does not take ownership, so the menu is given the button as its
    // parent and is deleted with it. The action belongs to the menu in turn.
    auto* menu = new QMenu(m_more);
    m_paste = menu->addAction(QString());
    m_paste->setObjectName(QStringLiteral("mac-inbox-empty-paste"));
    m_more->setMenu(menu);
    for (QWidget* button : { static_cast<QWidget*>(m_record), static_cast<QWidget*>(m_upload),
             static_cast<QWidget*>(m_ask), static_cast<QWidget*>(m_more) })
        buttons->addWidget(button);
    outer->addWidget(buttonRow);
    outer->addStretch(1);
    m_record->setIcon(inboxIcon(QStringLiteral("waveform")));
    m_upload->setIcon(inboxIcon(QStringLiteral("square.and.arrow.down")));
    m_ask->setIcon(inboxIcon(QStringLiteral("sparkles")));
    m_more->setIcon(inboxIcon(QStringLiteral("ellipsis")));
    m_paste->setIcon(inboxIcon(QStringLiteral("link")));
    connect(m_record, &QPushButton::clicked, this, &InboxEmptyState::recordRequested);
    connect(m_upload, &QPushButton::clicked, this, &InboxEmptyState::uploadRequested);
    connect(m_ask, &QPushButton::clicked, this, &InboxEmptyState::chatRequested);
    connect(m_paste, &QAction::triggered, this, &InboxEmptyState::pasteRequested);
    // Must stay last: it writes to the labels, buttons and action created above, which have
    // neither text nor accent until then.
    retranslate();
}

// Unlike setInFolder(), this refreshes even when the value is unchanged.
void InboxEmptyState::setSourceKind(std::optional<InboxSourceKind> sourceKind)
{
    m_sourceKind = sourceKind;
    retranslate();
}

void InboxEmptyState::setInFolder(bool inFolder)
{
    if (inFolder == m_inFolder)
        return;
    m_inFolder = inFolder;
    retranslate();
}

// Chooses wording and colours from the current state and can be called any number of times. The
// class handles no change events itself, so a new language or palette shows up only once this runs
// again.
void InboxEmptyState::retranslate()
{
    const EmptyWording wording = wordingFor(m_sourceKind, m_inFolder);
    // Has to come before the icon is tinted; paintEvent() uses the same colour for the tile.
    m_accent = inboxAccentColor(palette());
    m_icon->setPixmap(tintedInboxIcon(QString::fromLatin1(wording.symbol), m_accent, 30));
    m_icon->setAccessibleName(QString::fromLatin1(wording.symbol));
    m_title->setText(inboxText(wording.title));
    m_subtitle->setText(inboxText(wording.subtitle));
    design::setTextTone(m_subtitle, design::TextTone::secondary);
    //: Empty inbox: button that starts a new recording (a verb)
    m_record->setText(InboxTr::tr("Record"));
    //: Empty inbox: button that imports an audio file (a verb)
    m_upload->setText(InboxTr::tr("Upload"));
    m_ask->setText(InboxTr::tr("Ask Vell"));
    //: Empty inbox: button that opens a menu of further ways to add
    m_more->setText(InboxTr::tr("More"));
    m_paste->setText(InboxTr::tr("Paste Link or Text"));
    // The tile is drawn by this widget and not by a label, so a new accent needs a repaint of its
    // own.
    QWidget::update();
}

QString InboxEmptyState::title() const
{
    return m_title->text();
}

QString InboxEmptyState::subtitle() const
{
    return m_subtitle->text();
}

QString InboxEmptyState::symbol() const
{
    // Looked up afresh from the same state retranslate() uses, so there is no stored copy to keep
    // in step.
    return QString::fromLatin1(wordingFor(m_sourceKind, m_inFolder).symbol);
}

// Draws the rounded tile under the icon. The label is a direct child, so its geometry is already
// in this widget's coordinates, and Qt paints children after their parent, which puts the icon on
// top.
void InboxEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(m_icon->geometry()), 8, 8);
    const QColor tile = design::wash(m_accent, 0.10);
    painter.fillPath(square, tile);
}

} // namespace vell

#include "moc_InboxEmptyState.cpp"
