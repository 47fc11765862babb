/*
 * Lays out one row of buttons for a recording and turns their clicks into signals; it performs
 * none of the actions itself. The constructor creates the buttons, the fixed export menu and the
 * lasting connections once. `update()` then pushes a state into those same widgets, through
 * `present()` for text, symbol and tooltip, and rebuilds the folder menu. Until the first
 * `update()` the buttons carry no text or symbol.
 */
#include "Library/RecordingDetailActionsBar.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/RecordingDetailTexts.h"
#include "Recording/RecordingViewText.h"
#include "UI/SymbolIcons.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace vell {

// Both forms hold the same buttons; `iconOnly` changes the object name here and whether
// `present()` writes text.
RecordingDetailActionsBar::RecordingDetailActionsBar(bool iconOnly, QWidget* parent)
    : QWidget(parent)
    , m_iconOnly(iconOnly)
{
    setObjectName(iconOnly ? QStringLiteral("recording-detail-actions-icons")
                           : QStringLiteral("recording-detail-actions-labelled"));
    // Has to exist before the first `addButton()`, which appends to `layout()` and would otherwise
    // dereference null.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::space::m);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_export = addButton(QStringLiteral("recording-detail-export-menu"));
    // `setMenu()` does not take ownership, so the button is made the parent to have the menu
    // destroyed with it.
    m_exportMenu = new QMenu(m_export);
    m_export->setMenu(m_exportMenu);
    struct Format {
        const char* key;
        const char* format;
    };
    // The keys are only marked for translation here; `libraryText()` looks them up at run time.
    // The second value serves both the object name and the signal: "srt" gives `export-srt` and
    // `exportRequested("srt")`.
    for (const Format& format : { Format { QT_TRANSLATE_NOOP("Library", "Export Markdown (.md)"), "markdown" },
             Format { QT_TRANSLATE_NOOP("Library", "Export Plain Text (.txt)"), "txt" },
             Format { QT_TRANSLATE_NOOP("Library", "Export Subtitles (.srt)"), "srt" } }) {
        QAction* action = m_exportMenu->addAction(libraryText(format.key));
        const QString wire = QString::fromLatin1(format.format);
        action->setObjectName(QStringLiteral("export-") + wire);
        connect(action, &QAction::triggered, this, [this, wire] { Q_EMIT exportRequested(wire); });
    }
    m_share = addButton(QStringLiteral("recording-detail-share-button"));
    // `update()` compares this object name with the one the audio control returns, so renaming it
    // here alone would make the create button appear in its place.
    m_play = addButton(QStringLiteral("recording-detail-summary-audio-play-button"));
    m_create = addButton(QStringLiteral("recording-detail-summary-audio-create-button"));
    m_move = addButton(QStringLiteral("recording-detail-move-to-folder-menu"));
    m_moveMenu = new QMenu(m_move);
    m_move->setMenu(m_moveMenu);
    m_restore = addButton(QStringLiteral("recording-detail-restore-button"));
    m_delete = addButton(QStringLiteral("recording-detail-delete-button"));
    for (QPushButton* plain : { m_restore, m_delete })
        plain->setFlat(true);

    connect(m_share, &QPushButton::clicked, this, &RecordingDetailActionsBar::shareRequested);
    connect(m_play, &QPushButton::clicked, this, &RecordingDetailActionsBar::playAudioRequested);
    connect(m_create, &QPushButton::clicked, this, &RecordingDetailActionsBar::createAudioRequested);
    connect(m_restore, &QPushButton::clicked, this, &RecordingDetailActionsBar::restoreRequested);
    connect(m_delete, &QPushButton::clicked, this, &RecordingDetailActionsBar::deleteRequested);
}

// The order of calls is the order of the buttons in the row.
QPushButton* RecordingDetailActionsBar::addButton(const QString& objectName)
{
    auto* button = new VellGhostButton(QString(), this);
    button->setObjectName(objectName);
    layout()->addWidget(button);
    return button;
}

// Empty `text` leaves a button with its symbol alone even in the labelled form, and its accessible
// name then comes from `help`: restore is announced as "Restore Recording". The accessible name
// takes the text unescaped, since only the visible label treats an ampersand as a shortcut mark.
void RecordingDetailActionsBar::present(
    QPushButton* button, const QString& text, const QString& symbol, const QString& help)
{
    recordingview::setSymbol(button, symbol);
    const bool showText = !m_iconOnly && !text.isEmpty();
    button->setText(showText ? design::escapeMnemonic(text) : QString());
    button->setToolTip(help);
    button->setAccessibleName(text.isEmpty() ? help : text);
}

// Can be called repeatedly: fixed buttons were connected in the constructor, so only the new menu
// entries are connected here. `detail` and `folders` may be null, and neither pointer is kept.
void RecordingDetailActionsBar::update(const State& state)
{
    const bool active = !state.trash;
    const RecordingDetail* detail = state.detail;
    // The delete button is left out because it shows in both lists; its symbol, help and tone
    // change further down.
    for (QPushButton* entry : { m_export, m_share, m_move })
        entry->setVisible(active);
    m_restore->setVisible(!active);

    present(
        //: Recording page: toolbar button that exports the recording
        m_export, LibraryTr::tr("Export"), QStringLiteral("square.and.arrow.down"), LibraryTr::tr("Export Recording"));
    const bool copied = state.copiedSection == QLatin1String("share-link");
    //: Recording page: the share button's text after the link was copied
    present(m_share,
        copied ? LibraryTr::tr("Copied")
               : /*: Recording page: toolbar button that copies a share link */ LibraryTr::tr("Share"),
        copied ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.up"),
        LibraryTr::tr("Create a web share link"));
    m_share->setEnabled(!state.isSharing);

    const bool audioShown = active && detail && detail->summary;
    // Both are hidden first so that at most one audio button shows, and none for a trashed
    // recording or one without a summary.
    m_play->setVisible(false);
    m_create->setVisible(false);
    if (audioShown) {
        const auto control = RecordingDetailTexts::summaryAudioControl(
            *detail, state.creatingAudio, state.downloadingAudio, state.playingAudio);
        QPushButton* button = control.objectName == m_play->objectName() ? m_play : m_create;
        present(button, control.text, control.symbol, control.text);
        button->setEnabled(control.enabled);
        button->setVisible(true);
    }

    const QString moveText = LibraryTr::tr("Move to Folder");
    present(m_move, moveText, QStringLiteral("folder"), moveText);
    // Clearing deletes the menu's own old entries along with their connections, so a folder is not
    // listed twice after a second update.
    m_moveMenu->clear();
    const bool inFolder = detail && detail->folderId;
    const bool anyFolder = state.folders && !state.folders->empty();
    // A recording in a folder keeps the menu usable even with no folder list, as it can still be
    // removed; without a folder and with an empty list there is nothing to choose.
    m_move->setEnabled(inFolder || anyFolder);
    if (inFolder) {
        QAction* remove = m_moveMenu->addAction(LibraryTr::tr("Remove from Folder"));
        remove->setObjectName(QStringLiteral("move-remove-from-folder"));
        // `nullopt` stands for no folder, distinct from every id sent by the entries below.
        connect(remove, &QAction::triggered, this, [this] { Q_EMIT moveRequested(std::nullopt); });
    }
    if (state.folders) {
        for (const Folder& folder : *state.folders) {
            // Folder names are the user's own: shown as written.
            QAction* entry = m_moveMenu->addAction(design::escapeMnemonic(QString::fromStdString(folder.name)));
            // The handler captures its own copy, because the caller's folder list may have changed
            // or gone by the time the entry is chosen.
            const QString id = QString::fromStdString(folder.id);
            entry->setObjectName(QStringLiteral("move-to-") + id);
            connect(entry, &QAction::triggered, this, [this, id] { Q_EMIT moveRequested(id); });
        }
    }

    present(m_restore, QString(), QStringLiteral("arrow.uturn.backward"), LibraryTr::tr("Restore Recording"));
    const QString deleteSymbol = active ? QStringLiteral("trash") : QStringLiteral("trash.slash");
    present(m_delete, QString(), deleteSymbol,
        active ? LibraryTr::tr("Move to Trash") : LibraryTr::tr("Delete Permanently"));
    const design::TextTone deleteTone = active ? design::TextTone::secondary : design::TextTone::destructive;
    design::setTextTone(m_delete, deleteTone);
    // Must follow `present()`, which sets the symbol without a tone; this icon replaces it with
    // one in the tone's colour from the current palette.
    m_delete->setIcon(symbols::icon(deleteSymbol, design::toneColor(deleteTone, palette())));
    // Visible buttons and label widths may have changed, and with a fixed size policy the bar is
    // fitted to its new size hint here.
    adjustSize();
}

} // namespace vell

#include "moc_RecordingDetailActionsBar.cpp"
