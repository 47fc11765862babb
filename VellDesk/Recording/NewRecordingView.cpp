/*
 * Builds the page where the user picks between recording and importing, and redoes its texts and
 * colours when language or palette changes. The constructor lays out tile, title and two option
 * rows, then calls setImporting() and refresh() to fill in what it left blank. Clicks on the rows
 * leave as the two request signals; nothing is recorded or imported here. The import flag comes
 * from the host, and the page stores it and shows it on the import card.
 */
#include "Recording/NewRecordingView.h"

#include "Design/DesignSystem.h"
#include "Recording/RecordingOptionRow.h"
#include "Recording/RecordingViewText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vell {

namespace {

// Gives tr() the plain context NewRecordingView; the widget's own tr() would look texts up under
// the class name with its namespace.
struct NewRecordingViewTr {
    Q_DECLARE_TR_FUNCTIONS(NewRecordingView)
};

} // namespace

namespace {

constexpr int kPageWidth = 380;

// The row is moved from its first parent into the frame, so it is deleted with the frame and
// follows the frame's enabled state.
QFrame* card(QPushButton* row, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("option-card"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->setParent(frame);
    column->addWidget(row);
    return frame;
}

} // namespace

NewRecordingView::NewRecordingView(bool isImporting, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("new-recording-view"));
    auto* outer = new QHBoxLayout(this);
    auto* page = new QWidget(this);
    page->setMaximumWidth(kPageWidth);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretches of 1, 100 and 1 give the page nearly all the width until it reaches its 380
    // maximum; the rest is then shared by the sides. With 600 to share, each side gets 110.
    outer->addStretch(1);
    outer->addWidget(page, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::xl);
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(design::space::m);
    m_tile = new QFrame(page);
    m_tile->setObjectName(QStringLiteral("new-recording-tile"));
    m_tile->setFixedSize(64, 64);
    auto* tileLayout = new QVBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(m_tile);
    m_icon->setAlignment(Qt::AlignCenter);
    recordingview::setSymbol(m_icon, QStringLiteral("waveform"), 30);
    tileLayout->addWidget(m_icon);
    header->addWidget(m_tile, 0, Qt::AlignHCenter);
    m_title = recordingview::plainLabel({}, page);
    design::setTextStyle(m_title, design::TextStyle::title2);
    m_title->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_title);
    column->addLayout(header);

    // Kept as a QPushButton pointer, but refresh() casts both rows back without a check, so they
    // have to stay RecordingOptionRow objects.
    m_record = new RecordingOptionRow(QStringLiteral("waveform"), true, page);
    m_record->setObjectName(QStringLiteral("start-recording-button"));
    m_recordCard = card(m_record, page);
    column->addWidget(m_recordCard);
    m_import = new RecordingOptionRow(QStringLiteral("square.and.arrow.down"), false, page);
    m_import->setObjectName(QStringLiteral("import-audio-button"));
    m_importCard = card(m_import, page);
    // Setting the effect hands it to the card, which deletes it; m_importDim is a plain pointer
    // for changing the opacity later.
    m_importDim = new QGraphicsOpacityEffect(m_importCard);
    m_importCard->setGraphicsEffect(m_importDim);
    column->addWidget(m_importCard);
    column->addStretch(1);

    connect(m_record, &QPushButton::clicked, this, &NewRecordingView::startRecordingRequested);
    connect(m_import, &QPushButton::clicked, this, &NewRecordingView::importFileRequested);
    // Both calls use the widgets made above, so they come last.
    setImporting(isImporting);
    refresh();
}

void NewRecordingView::setImporting(bool importing)
{
    m_isImporting = importing;
    // Disabling the card disables the row inside it, so a click no longer asks for an import. The
    // record row stays usable.
    m_importCard->setEnabled(!importing);
    m_importDim->setOpacity(importing ? 0.5 : 1.0);
}

double NewRecordingView::importCardOpacity() const
{
    return m_importDim->opacity();
}

void NewRecordingView::refresh()
{
    m_title->setText(NewRecordingViewTr::tr("New Recording"));
    //: New recording: option that records from the microphone (a verb)
    static_cast<RecordingOptionRow*>(m_record)->setTexts(NewRecordingViewTr::tr("Record"),
        NewRecordingViewTr::tr("Records your mic and computer audio"), QStringLiteral("Ctrl+N"));
    static_cast<RecordingOptionRow*>(m_import)->setTexts(NewRecordingViewTr::tr("Import Audio File"),
        NewRecordingViewTr::tr("Transcribe an existing audio file"), QStringLiteral("Ctrl+I"));
    auto* record = static_cast<RecordingOptionRow*>(m_record);
    auto* import = static_cast<RecordingOptionRow*>(m_import);
    // Both rows get the wider of the two shortcut columns, so they line up: widths of 52 and 47
    // become 52 for both. The texts must be set before the widths are read.
    const int shortcutWidth = std::max(record->shortcutWidth(), import->shortcutWidth());
    for (RecordingOptionRow* row : { record, import }) {
        row->setShortcutWidth(shortcutWidth);
        row->restyle();
    }
    design::setTextTone(m_icon, design::TextTone::accent);
}

void NewRecordingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
}

} // namespace vell

#include "moc_NewRecordingView.cpp"
