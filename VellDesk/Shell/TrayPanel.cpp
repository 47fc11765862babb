/*
 * Shows the recording state, the main commands, the latest recordings and the last dictation in a
 * narrow panel of fixed width, with a separate body for a signed-out user. The widgets are built
 * once in the constructor and without their changing content; showState fills them, picks the body
 * to show and fits the height. Signals reach it through refresh, which only marks a hidden panel
 * as stale, to be caught up in showEvent. The list of recordings is fetched asynchronously when
 * the panel is opened, and after a stop chosen in it. Command entries take their text and state
 * straight from their QAction, without going through showState.
 */
#include "Shell/TrayPanel.h"

#include "Core/AppState.h"
#include "Core/ClipboardWriter.h"
#include "Core/Detached.h"
#include "Core/DictationEngine.h"
#include "Core/DictationStore.h"
#include "Core/RecorderState.h"
#include "Core/ShellBackend.h"
#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Design/ReturnPressesButton.h"
#include "Design/TabOrder.h"
#include "Design/VellComponents.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"
#include "Shell/TrayCommandRow.h"
#include "UI/PlainLabel.h"
#include "UI/StyleRole.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

namespace vell {

namespace {

// Gives the free functions and members here one translation context, "TrayPanel". The tr() of a
// Q_OBJECT class would look under the name with its namespace instead, so texts must keep going
// through this struct to find their translations.
struct TrayPanelTr {
    Q_DECLARE_TR_FUNCTIONS(TrayPanel)
};

using Command = AppCommands::Command;

// A text of the panel's own: plain, in its type and tone, wrapped at words
// where the panel is too narrow for it (never cut inside a word).
QLabel* trayPanelText(
    const char* name, design::TextStyle style, QWidget* parent, design::TextTone tone = design::TextTone::primary)
{
    QLabel* label = ui::plainLabel(QString(), parent, QString::fromLatin1(name));
    label->setWordWrap(true);
    design::setTextStyle(label, style);
    if (tone != design::TextTone::primary)
        design::setTextTone(label, tone);
    return label;
}

// A column without margins of its own.
QVBoxLayout* trayColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    // The style's default margins would otherwise indent every nested column once more; callers
    // that want margins set them afterwards.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A section's title ("RECENT"), where the rows start their words.
VellSectionHeader* sectionHeader(QVBoxLayout* layout, QWidget* section)
{
    auto* header = new VellSectionHeader(QString(), section);
    header->setContentsMargins(design::space::l, 0, design::space::l, 0);
    layout->addWidget(header);
    return header;
}

// The time is cut to milliseconds and returned in UTC. Callers convert it to local time before
// they take the day: 23:30 UTC on 4 March is already 5 March one hour east.
QDateTime recordingCreatedAt(const Recording& recording)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(recording.createdAt.time_since_epoch()).count(), Qt::UTC);
}

} // namespace

// `dictation` and `history` may be null: the hint then says dictation is disabled, and the
// last-dictation row stays hidden.
TrayPanel::TrayPanel(AppCommands& commands, AppState& state, LanguageManager& language, DictationEngine* dictation,
    DictationStore* history, ClipboardWriter& clipboard, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_commands(commands)
    , m_state(state)
    , m_language(language)
    , m_dictation(dictation)
    , m_history(history)
    , m_clipboard(clipboard)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("tray-panel"));
    ReturnPressesButton::install();
    // The width has to be fixed before anything is fitted: texts wrap to it, and fitHeight works
    // out the height from it.
    setFixedWidth(kWidth);
    QVBoxLayout* layout = trayColumn(this, 0);
    m_signedOut = makeSignedOut();
    layout->addWidget(m_signedOut);
    m_signedIn = makeSignedIn();
    layout->addWidget(m_signedIn);
    // The dictation engine signals every interim transcript and streamed
    // token: a change that leaves what the panel shows alone changes nothing.
    connect(&m_state, &AppState::changed, this, &TrayPanel::refresh);
    if (m_dictation)
        connect(m_dictation, &DictationEngine::changed, this, &TrayPanel::refresh);
    // A stop chosen in the menus leaves the list alone: it is fetched
    // again when the panel is next shown.
    connect(&m_commands, &AppCommands::stopFinished, this, [this] {
        // Reads the flag and clears it in one step, so one stop chosen in the panel leads to one
        // reload.
        if (!std::exchange(m_reloadAfterStop, false))
            return;
        startDetached(loadRecentRecordings());
    });
    // The rows are made once: Tab goes through them where they stand.
    design::followLayoutOrder(this);
    // Fills the texts, which the builders left empty, and hides one of the two bodies.
    showState();
}

QString TrayPanel::headerStatusText() const
{
    // A finished recording that is still being saved comes before the recorder's own phase.
    // headerDurationText asks in the same order, so the status and the time beside it speak of the
    // same recording.
    if (m_state.completedRecordingContext())
        return TrayPanelTr::tr("Saving transcript");
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle)
        return recorder.statusTitle();
    //: Tray panel: status while nothing is being recorded
    return TrayPanelTr::tr("Ready");
}

// The saved recording's length, else the running recorder's time. With neither there is no value,
// and showHeader hides the label.
std::optional<QString> TrayPanel::headerDurationText() const
{
    if (const auto& context = m_state.completedRecordingContext())
        return formatRecordingDuration(context->duration);
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle)
        return recorder.formattedDuration();
    return std::nullopt;
}

// Turns a stored hotkey value into the words shown for it; the modifier keys go by their names on
// a PC keyboard. An unknown value comes back as it is.
QString TrayPanel::hotkeyShortLabel(const QString& rawValue)
{
    if (rawValue == QLatin1String("right_option"))
        return TrayPanelTr::tr("Alt (Right)");
    if (rawValue == QLatin1String("left_option"))
        return TrayPanelTr::tr("Alt (Left)");
    if (rawValue == QLatin1String("right_command"))
        return TrayPanelTr::tr("Super (Right)");
    if (rawValue == QLatin1String("fn"))
        return QStringLiteral("Fn");
    if (rawValue == QLatin1String("control_option"))
        return QStringLiteral("Ctrl+Alt");
    return rawValue;
}

QString TrayPanel::dictationHintText() const
{
    if (!m_dictation || !m_dictation->isEnabled())
        return TrayPanelTr::tr("Dictation is disabled");
    // Has to list the same values as hotkeyShortLabel. One added there alone would still be shown
    // here as the right Super key.
    static const QStringList known { QStringLiteral("right_option"), QStringLiteral("left_option"),
        QStringLiteral("right_command"), QStringLiteral("fn"), QStringLiteral("control_option") };
    QString raw = m_dictation->hotkeyChoice();
    // A value outside the list, say "f13", is shown as right_command: "Hold Super (Right) to
    // dictate".
    if (!known.contains(raw))
        raw = QStringLiteral("right_command");
    const QString label = hotkeyShortLabel(raw);
    return TrayPanelTr::tr("Hold %1 to dictate").arg(label);
}

// To be called before the panel is placed and shown, as the caller needs its fitted size. It shows
// the recordings already held at once; the fetch replaces them when it ends, and the height may
// then change again.
void TrayPanel::panelShown()
{
    showState();
    if (m_state.isAuthenticated())
        startDetached(loadRecentRecordings());
}

QCoro::Task<void> TrayPanel::loadRecentRecordings()
{
    // The panel can be destroyed while the call below is waiting. This pointer lives in the
    // coroutine's frame and tells so afterwards.
    QPointer<TrayPanel> self(this);
    std::vector<Recording> loaded;
    try {
        loaded = co_await m_state.backend().listRecordings(0, kRecentRows, std::nullopt, std::nullopt, false);
    } catch (...) {
        // A failed fetch counts as an empty list: the earlier rows go and the line for no
        // recordings appears. The exception must not leave the coroutine, as nobody waits for its
        // result.
        loaded.clear();
    }
    // No member may be touched between the wait and this check.
    if (!self)
        co_return;
    // The list is replaced as a whole, so of two fetches that overlap, the one that ends last
    // stays.
    m_recent = std::move(loaded);
    showState();
}

void TrayPanel::copyLastDictation()
{
    if (!m_history)
        return;
    const auto entry = m_history->lastEntry();
    if (!entry)
        return;
    // The cleaned text where there is one, else the raw one; showDictation makes the same choice.
    // The whole text is copied, not the shortened one in the label.
    m_clipboard.setText(entry->cleanedText.value_or(entry->rawText));
    // Makes showDictation draw the check mark until the timer below clears the flag.
    m_lastDictationCopied = true;
    showState();
    QPointer<TrayPanel> self(this);
    // Each copy schedules its own reset; none is cancelled.
    m_clock.scheduleAfter(std::chrono::milliseconds(1500), [self] {
        // The timer may fire after the panel is gone, hence the guarded pointer instead of `this`.
        if (!self)
            return;
        self->m_lastDictationCopied = false;
        self->showState();
    });
}

// The way in for signals. While hidden, any number of changes cost one flag; showState clears it
// when it next runs.
void TrayPanel::refresh()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    showState();
}

void TrayPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on changes that came while hidden. After panelShown() the flag is already clear,
    // so the work is not done twice.
    if (m_stale)
        showState();
    // Opened, it starts the keyboard on its first entry, as a menu does.
    if (isWindow() && !event->spontaneous())
        design::focusFirstStop(this);
}

// Hides the panel only where it is a window of its own; placed inside another widget it stays.
void TrayPanel::closeForAction()
{
    // A chosen entry closes the panel, as a menu does, before the window it
    // opens comes up (a popup would otherwise stay over it).
    if (isWindow())
        hide();
}

// Ties a plain button to an action: title and enabled state follow the action, and a click
// triggers it. With a `wrapWidth` above 0 the title is broken into at most two lines of that
// width, measured in the subheadline font; otherwise it is left whole.
void TrayPanel::bindToAction(QPushButton* button, QAction* action, int wrapWidth)
{
    auto follow = [button, action, wrapWidth] {
        // A button reads "&" as the mark of a shortcut letter, so one in the title has to be
        // escaped.
        const QString text = design::escapeMnemonic(AppCommands::panelTitle(action));
        button->setText(wrapWidth > 0
                ? ElidedLabel::elidedLines(text, design::textStyleFont(design::TextStyle::subheadline), wrapWidth, 2)
                : text);
        button->setEnabled(action->isEnabled());
    };
    // The button is the context object, so the connection ends with it even though the action
    // lives on.
    connect(action, &QAction::changed, button, follow);
    // The action signals only later changes; its present state has to be read once by hand.
    follow();
    connect(button, &QPushButton::clicked, this, [this, action] {
        closeForAction();
        action->trigger();
    });
}

// Each call makes a new button, so one action can have an entry in both bodies, as opening the app
// and quitting do.
QPushButton* TrayPanel::footerEntry(QWidget* parent, const char* name, Command command)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    // The panel's width, its words where the rows above start theirs.
    ui::setStyleRole(button, QStringLiteral("menu-entry"));
    design::setTextStyle(button, design::TextStyle::caption);
    design::setTextTone(button, design::TextTone::secondary);
    bindToAction(button, m_commands.action(command));
    return button;
}

// The body for a signed-out user: a notice, a button that opens the app, and quit. The button's
// wrap width is what is left after the body's side margins and the button's own padding: with a
// width of 280, margins of 16 and padding of 12 it would be 280 - 32 - 24 = 224. Changing the
// margins here means changing that sum too.
QWidget* TrayPanel::makeSignedOut()
{
    auto* body = new QWidget(this);
    QVBoxLayout* layout = trayColumn(body, design::space::m);
    layout->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    m_notSignedIn = trayPanelText("tray-panel-not-signed-in", design::TextStyle::subheadline, body);
    m_notSignedIn->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_notSignedIn);
    m_openAppSignedOut = new VellPrimaryButton(QString(), body);
    m_openAppSignedOut->setObjectName(QStringLiteral("tray-panel-signed-out-open-app"));
    // A button's text keeps to one line unless told: where the words do not
    // fit between its padding, they go on to a second.
    bindToAction(m_openAppSignedOut, m_commands.action(Command::openApp),
        kWidth - 2 * design::space::l - 2 * kPrimaryButtonPadding);
    layout->addWidget(m_openAppSignedOut);
    layout->addWidget(new VellDivider(body));
    // Centred, the entry keeps its own width; in the signed-in body the same kind of entry fills
    // the line.
    layout->addWidget(footerEntry(body, "tray-panel-signed-out-quit", Command::quitNow), 0, Qt::AlignHCenter);
    return body;
}

// The body has no margins of its own. Each section brings its side margins, so rows and dividers
// reach the panel's edges, while the header gives the space at the top and the footer the space at
// the bottom.
QWidget* TrayPanel::makeSignedIn()
{
    auto* body = new QWidget(this);
    QVBoxLayout* layout = trayColumn(body, design::space::m);
    layout->addWidget(makeHeader(body));
    layout->addWidget(makeControls(body));
    layout->addWidget(new VellDivider(body));
    layout->addWidget(makeRecent(body));
    layout->addWidget(makeDictation(body));
    layout->addWidget(new VellDivider(body));
    // One entry a line, as a panel's menu lists them: the three words side
    // by side do not fit the panel's width in every language.
    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(0, 0, 0, design::space::m);
    footer->setSpacing(0);
    footer->addWidget(footerEntry(body, "tray-panel-open-app", Command::openApp));
    footer->addWidget(footerEntry(body, "tray-panel-settings", Command::showSettings));
    footer->addWidget(footerEntry(body, "tray-panel-quit", Command::quitNow));
    layout->addLayout(footer);
    return body;
}

QWidget* TrayPanel::makeHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(design::space::l, design::space::l, design::space::l, 0);
    row->setSpacing(design::space::s);
    // Has no text or picture: showHeader sets a style state on it, from which it gets its look.
    m_statusDot = new QLabel(header);
    m_statusDot->setObjectName(QStringLiteral("tray-panel-status-dot"));
    m_statusDot->setFixedSize(6, 6);
    row->addWidget(m_statusDot);
    m_status = trayPanelText("tray-panel-status", design::TextStyle::subheadline, header);
    // The stretch gives the status all the width the time leaves, and only the status wraps.
    row->addWidget(m_status, 1);
    m_duration = trayPanelText("tray-panel-duration", design::TextStyle::mono, header, design::TextTone::secondary);
    m_duration->setWordWrap(false);
    row->addWidget(m_duration);
    return header;
}

// Rows for all the commands are made at once, in the order they stand; which of them are seen
// follows from their actions. The saving row has no action, so showState sets its visibility.
QWidget* TrayPanel::makeControls(QWidget* parent)
{
    auto* controls = new QWidget(parent);
    QVBoxLayout* layout = trayColumn(controls, design::space::xs);
    auto close = [this] { closeForAction(); };
    layout->addWidget(makeTrayCommandRow(
        m_commands.action(Command::pauseResume), QStringLiteral("tray-panel-pause-resume"), controls, close));
    layout->addWidget(makeTrayCommandRow(
        m_commands.action(Command::stopRecording), QStringLiteral("tray-panel-stop"), controls,
        [this] {
            // Set before the action is triggered, so the flag is there even if the stop finishes
            // within that same call.
            m_reloadAfterStop = true;
            closeForAction();
        },
        QStringLiteral("stop.circle.fill")));
    // The stopped recording is being saved: a row that is no command.
    m_saving = new QWidget(controls);
    m_saving->setObjectName(QStringLiteral("tray-panel-saving-row"));
    auto* saving = new QHBoxLayout(m_saving);
    saving->setContentsMargins(design::space::l, design::space::sm, design::space::l, design::space::sm);
    saving->setSpacing(design::space::sm);
    QLabel* hourglass
        = makeTraySymbol(QStringLiteral("tray-panel-saving-symbol"), design::TextStyle::body, 16, m_saving);
    recordingview::setSymbol(hourglass, QStringLiteral("hourglass.circle"), 16);
    // At the top, not in the middle: the symbol is placed for the first line and has to stay there
    // when the text wraps.
    saving->addWidget(hourglass, 0, Qt::AlignTop);
    m_savingText = trayPanelText("tray-panel-saving", design::TextStyle::body, m_saving);
    saving->addWidget(m_savingText, 1);
    layout->addWidget(m_saving);
    layout->addWidget(makeTrayCommandRow(
        m_commands.action(Command::newRecording), QStringLiteral("tray-panel-record"), controls, close));
    layout->addWidget(makeTrayCommandRow(
        m_commands.action(Command::importAudioFile), QStringLiteral("tray-panel-import"), controls, close));
    return controls;
}

// Makes a fixed set of kRecentRows rows, empty at first. showRecent fills and hides them, so a new
// list never adds or removes widgets and the tab order stays valid.
QWidget* TrayPanel::makeRecent(QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = trayColumn(section, design::space::xs);
    m_recentHeader = sectionHeader(layout, section);
    m_noRecordings
        = trayPanelText("tray-panel-no-recordings", design::TextStyle::caption, section, design::TextTone::tertiary);
    m_noRecordings->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
    layout->addWidget(m_noRecordings);
    for (int i = 0; i < kRecentRows; ++i) {
        auto* row = new ContentButton(section);
        row->setObjectName(QStringLiteral("tray-panel-recent-") + QString::number(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
        line->setSpacing(design::space::s);
        // A recording's title keeps to one line and ends in "…" where it is
        // too long; the whole title is its tooltip.
        auto* title = new ElidedLabel(QString(), std::nullopt, row);
        design::setTextStyle(title, design::TextStyle::callout);
        line->addWidget(title, 1);
        auto* date = trayPanelText("", design::TextStyle::caption, row, design::TextTone::tertiary);
        date->setWordWrap(false);
        line->addWidget(date);
        // Captures the row's index, not a recording, because the same row shows another recording
        // after each fetch.
        connect(row, &QPushButton::clicked, this, [this, i] {
            // Guards a click on a row that has no recording behind it.
            if (std::size_t(i) >= m_recent.size())
                return;
            // Copied out before the calls below, so the id no longer depends on what m_recent
            // holds.
            const QString id = QString::fromStdString(m_recent[std::size_t(i)].id);
            closeForAction();
            // The selection is made before the window is asked for, so it is in place when the
            // window comes up.
            m_state.setSelectedRecordingFromMenu(id);
            Q_EMIT showMainWindowRequested();
        });
        layout->addWidget(row);
        // The three arrays share one index: row, title and date at i belong to recording i of
        // m_recent.
        m_recentRows[std::size_t(i)] = row;
        m_recentTitles[std::size_t(i)] = title;
        m_recentDates[std::size_t(i)] = date;
    }
    return section;
}

// The last dictation, as a row that copies it, above the hint on how to dictate. A click here does
// not close the panel, unlike the command rows, so the check mark can be seen.
QWidget* TrayPanel::makeDictation(QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = trayColumn(section, design::space::xs);
    m_dictationHeader = sectionHeader(layout, section);

    m_lastDictation = new ContentButton(section);
    // By default a QPushButton has a fixed vertical policy, made for one line; this row has to
    // take the height of its text and time.
    m_lastDictation->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_lastDictation->setObjectName(QStringLiteral("tray-panel-last-dictation"));
    auto* row = new QHBoxLayout(m_lastDictation);
    row->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
    row->setSpacing(design::space::s);
    // Gets no symbol yet: showDictation sets it when it finds that the label's symbol differs from
    // the one wanted.
    m_lastDictationIcon = makeTraySymbol(
        QStringLiteral("tray-panel-last-dictation-icon"), design::TextStyle::callout, 14, m_lastDictation);
    row->addWidget(m_lastDictationIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(design::space::xxs);
    m_lastDictationText = trayPanelText("tray-panel-last-dictation-text", design::TextStyle::callout, m_lastDictation);
    // Cut to its two lines beforehand, at words, ending in "…".
    m_lastDictationText->setWordWrap(false);
    m_lastDictationText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_lastDictationText);
    m_lastDictationTime = trayPanelText(
        "tray-panel-last-dictation-time", design::TextStyle::caption, m_lastDictation, design::TextTone::tertiary);
    texts->addWidget(m_lastDictationTime);
    row->addLayout(texts, 1);
    connect(m_lastDictation, &QPushButton::clicked, this, [this] { copyLastDictation(); });
    layout->addWidget(m_lastDictation);

    auto* hintRow = new QWidget(section);
    auto* hint = new QHBoxLayout(hintRow);
    hint->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
    hint->setSpacing(design::space::s);
    QLabel* mic
        = makeTraySymbol(QStringLiteral("tray-panel-dictation-hint-symbol"), design::TextStyle::caption, 14, hintRow);
    // Never changes, so it is set once here.
    recordingview::setSymbol(mic, QStringLiteral("mic.badge.plus"), 14);
    hint->addWidget(mic, 0, Qt::AlignTop);
    m_hint
        = trayPanelText("tray-panel-dictation-hint", design::TextStyle::caption, hintRow, design::TextTone::tertiary);
    hint->addWidget(m_hint, 1);
    layout->addWidget(hintRow);
    return section;
}

// Brings the whole panel in line with the present state; it can be called at any time, hidden or
// not. The height comes last, since hidden widgets take no space and the visible set has to be
// settled first.
void TrayPanel::showState()
{
    m_stale = false;
    const bool signedIn = m_state.isAuthenticated();
    showTexts();
    if (signedIn) {
        showHeader();
        // Shown only once the recorder is idle again: if a new recording runs while the last one
        // is being saved, its own controls take the place of this row.
        m_saving->setVisible(m_state.recordingViewModel().phase() == RecordingPhase::idle
            && m_state.completedRecordingContext().has_value());
        showRecent();
        showDictation();
    }
    m_signedOut->setVisible(!signedIn);
    m_signedIn->setVisible(signedIn);
    fitHeight();
}

// Does nothing when the layout gives no height for a width (a result of 0 or less) or when the
// height already fits. The second check also keeps the resize from calling for another one through
// event().
void TrayPanel::fitHeight()
{
    // Taller or shorter with what it shows, its texts wrapped to its one
    // width (a size hint's width may be wider, and its height shorter).
    if (const int fitting = heightForWidth(width()); fitting > 0 && fitting != height())
        resize(width(), fitting);
}

// Needed for changes that bypass showState, such as an action's new title in one of the rows.
bool TrayPanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A row's text changed its height: the layout has taken it in by now.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

// Texts that depend on the language alone. They are set on each pass and not in the builders, so a
// change of language reaches them through changeEvent and refresh.
void TrayPanel::showTexts()
{
    m_notSignedIn->setText(TrayPanelTr::tr("Not signed in"));
    m_savingText->setText(TrayPanelTr::tr("Saving Transcript"));
    //: Tray panel: heading over the latest recordings
    m_recentHeader->setHeaderText(TrayPanelTr::tr("Recent"));
    m_noRecordings->setText(TrayPanelTr::tr("No recordings yet"));
    //: Tray panel: heading of the dictation section
    m_dictationHeader->setHeaderText(TrayPanelTr::tr("Dictation"));
    m_lastDictation->setToolTip(TrayPanelTr::tr("Copy last dictation to clipboard"));
}

void TrayPanel::showHeader()
{
    ui::setStyleState(m_statusDot, "recordingActive", m_state.isRecordingActive());
    m_status->setText(headerStatusText());
    const auto duration = headerDurationText();
    m_duration->setText(duration.value_or(QString()));
    m_duration->setVisible(duration.has_value());
}

// Fills the rows from m_recent and hides the rest: with two recordings, rows 0 and 1 are shown and
// those after them hidden. Recordings beyond the last row are left out.
void TrayPanel::showRecent()
{
    m_noRecordings->setVisible(m_recent.empty());
    for (std::size_t i = 0; i < m_recentRows.size(); ++i) {
        const bool shown = i < m_recent.size();
        m_recentRows[i]->setVisible(shown);
        if (!shown)
            continue;
        const Recording& recording = m_recent[i];
        //: Tray panel: title of a recording that has none
        const QString title = recording.title ? QString::fromStdString(*recording.title) : TrayPanelTr::tr("Untitled");
        m_recentTitles[i]->setFullText(title);
        // Day and month only: the title keeps most of the row.
        m_recentDates[i]->setText(
            m_language.locale().toString(recordingCreatedAt(recording).toLocalTime().date(), QStringLiteral("d MMM")));
    }
}

// Without a history, or with nothing in it, only the row is hidden; the hint below it is updated
// in any case.
void TrayPanel::showDictation()
{
    const auto entry = m_history ? m_history->lastEntry() : std::nullopt;
    m_lastDictation->setVisible(entry.has_value());
    if (entry) {
        const QString symbol = m_lastDictationCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
        // Tone and symbol change as a pair and only when the symbol differs, so the many refreshes
        // during a dictation do not set the picture again.
        if (m_lastDictationIcon->property("symbol").toString() != symbol) {
            design::setTextTone(
                m_lastDictationIcon, m_lastDictationCopied ? design::TextTone::positive : design::TextTone::secondary);
            recordingview::setSymbol(m_lastDictationIcon, symbol, 14);
        }
        ui::setStyleState(m_lastDictation, "copied", m_lastDictationCopied);
        // Broken and shortened here because the label itself does not wrap; the width has to match
        // the room the row leaves beside the symbol.
        m_lastDictationText->setText(ElidedLabel::elidedLines(entry->cleanedText.value_or(entry->rawText),
            design::textStyleFont(design::TextStyle::callout), kLastDictationTextWidth, kLastDictationLines));
        m_lastDictationTime->setText(design::formatDate(
            entry->timestamp, design::DateStyle::medium, design::DateStyle::shortStyle, m_language.current()));
    }
    m_hint->setText(dictationHintText());
}

// A new language or locale alters texts and dates. Through refresh, a hidden panel only becomes
// stale and is translated when next shown.
void TrayPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_TrayPanel.cpp"
