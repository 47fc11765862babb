#include "Shell/AppCommands.h"

#include "Core/AppEvents.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Foundation/Text/LanguageManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

namespace vell {

namespace {

// The menus keep the main window's texts, the panel its own.
struct MenuTr {
    Q_DECLARE_TR_FUNCTIONS(WindowFrame)
};
struct PanelTr {
    Q_DECLARE_TR_FUNCTIONS(TrayPanel)
};

using Command = AppCommands::Command;
using Rule = AppCommands::Rule;

// How a command's key is chosen.
enum class KeyChoice {
    // The command's own key.
    own,
    // The platform's standard key where it is the command's own, else the
    // own one: on a desktop whose scheme binds the standard command
    // elsewhere, the application keeps its key.
    standardWhereSame,
    // The command's own key, and the desktop's standard one beside it where
    // the desktop gives another.
    ownAndStandard,
};

const QString kPanelTitle = QStringLiteral("panelTitle");
const QString kPanelSymbol = QStringLiteral("panelSymbol");
const QString kShownInPanel = QStringLiteral("shownInPanel");

} // namespace

// One row a command: everything the command is, in one place. What a row
// leaves out is the common case: no panel row, no key, always shown and
// enabled.
struct AppCommands::Row {
    using Title = QString (*)(const RecorderState&);
    Command command;
    const char* objectName;
    // The title in the menus, and in the panel (none where the command does
    // not stand there).
    Title menuTitle = nullptr;
    Title panelTitle = nullptr;
    const char* (*panelSymbol)(const RecorderState&) = nullptr;
    QKeyCombination key = {};
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    KeyChoice keyChoice = KeyChoice::own;
    // In the menus: when the item is there, and when it may be chosen; in
    // the panel: when its row stands there (it may be chosen as the item).
    Rule shown = Rule::always;
    Rule enabled = Rule::always;
    Rule shownInPanel = Rule::never;
    void (*handler)(AppCommands&) = nullptr;
};

namespace {

// Every command has exactly one row: none left out, none twice.
template <std::size_t n> constexpr bool eachCommandOnce(const AppCommands::Row (&rows)[n])
{
    if (n != std::size_t(Command::count))
        return false;
    for (std::size_t command = 0; command < n; ++command) {
        std::size_t found = 0;
        for (const AppCommands::Row& row : rows)
            found += std::size_t(row.command) == command ? 1 : 0;
        if (found != 1)
            return false;
    }
    return true;
}

void setCommandKey(QAction* action, const AppCommands::Row& row)
{
    const QKeySequence own = row.key == QKeyCombination() ? QKeySequence() : QKeySequence(row.key);
    const QList<QKeySequence> bindings = row.standardKey == QKeySequence::UnknownKey
        ? QList<QKeySequence>()
        : QKeySequence::keyBindings(row.standardKey);
    switch (row.keyChoice) {
    case KeyChoice::own:
        action->setShortcut(own);
        return;
    case KeyChoice::standardWhereSame:
        if (!bindings.isEmpty() && bindings.first() == own)
            action->setShortcuts(row.standardKey);
        else
            action->setShortcut(own);
        return;
    case KeyChoice::ownAndStandard: {
        QList<QKeySequence> keys { own };
        for (const QKeySequence& binding : bindings)
            if (!keys.contains(binding))
                keys.append(binding);
        action->setShortcuts(keys);
        return;
    }
    }
}

} // namespace

namespace {
using R = const RecorderState&;
}

// Where the panel shows a recording command, it may be chosen: its show rule
// there implies the menu's enable rule.
constexpr AppCommands::Row AppCommands::kRows[] = {
    { .command = Command::pauseResume,
        .objectName = "menu-pause-resume",
        .menuTitle = [](R r) { return r.canResume() ? MenuTr::tr("Resume Recording") : MenuTr::tr("Pause Recording"); },
        .panelTitle
        = [](R r) { return r.canResume() ? PanelTr::tr("Resume Recording") : PanelTr::tr("Pause Recording"); },
        .panelSymbol = [](R r) { return r.canResume() ? "play.circle.fill" : "pause.circle"; },
        .key = Qt::CTRL | Qt::SHIFT | Qt::Key_P,
        .shown = Rule::recorderBusy,
        .enabled = Rule::canPauseOrResume,
        .shownInPanel = Rule::recorderBusy,
        .handler = [](AppCommands& c) { c.pauseOrResume(); } },
    { .command = Command::stopRecording,
        .objectName = "menu-stop-recording",
        .menuTitle = [](R) { return MenuTr::tr("Stop Recording"); },
        .panelTitle
        = [](R r) { return r.phase() == RecordingPhase::recording ? PanelTr::tr("Stop Recording") : r.statusTitle(); },
        .panelSymbol
        = [](R r) { return r.phase() == RecordingPhase::recording ? "stop.circle.fill" : "hourglass.circle"; },
        .key = Qt::CTRL | Qt::Key_R,
        .shown = Rule::recorderBusy,
        .enabled = Rule::isRecording,
        .shownInPanel = Rule::recorderBusy,
        .handler = [](AppCommands& c) { c.stopRecording(); } },
    { .command = Command::newRecording,
        .objectName = "menu-new-recording",
        .menuTitle = [](R) { return MenuTr::tr("New Recording"); },
        //: Tray panel: command that starts a new recording (a verb)
        .panelTitle = [](R) { return PanelTr::tr("Record"); },
        .panelSymbol = [](R) { return "waveform"; },
        .key = Qt::CTRL | Qt::Key_N,
        .standardKey = QKeySequence::New,
        .keyChoice = KeyChoice::standardWhereSame,
        .enabled = Rule::canStartRecording,
        .shownInPanel = Rule::readyToRecord,
        .handler = [](AppCommands& c) { c.startRecording(); } },
    { .command = Command::importAudioFile,
        .objectName = "menu-import-audio",
        .menuTitle = [](R) { return MenuTr::tr("Import Audio File"); },
        .panelTitle = [](R) { return PanelTr::tr("Import Audio File"); },
        .panelSymbol = [](R) { return "square.and.arrow.down"; },
        .key = Qt::CTRL | Qt::Key_I,
        .enabled = Rule::canStartRecording,
        .shownInPanel = Rule::readyToRecord,
        .handler = [](AppCommands& c) { c.continueInMainWindow(MainWindowAction::importAudioFile); } },
    { .command = Command::settings,
        .objectName = "menu-settings",
        //: File menu: command that opens the settings
        .menuTitle = [](R) { return MenuTr::tr("Settings…"); },
        .key = Qt::CTRL | Qt::Key_Comma,
        .standardKey = QKeySequence::Preferences,
        .keyChoice = KeyChoice::ownAndStandard,
        .enabled = Rule::noRecordingActive,
        .handler = [](AppCommands& c) { Q_EMIT c.m_events.navigateToSettings(); } },
    // Checked at once, or once the recording is over: the settings'
    // button takes the same road while the menu's item is disabled.
    { .command = Command::checkForUpdates,
        .objectName = "menu-check-for-updates",
        .menuTitle = [](R) { return MenuTr::tr("Check for Updates…"); },
        .enabled = Rule::noRecordingActive,
        .handler = [](AppCommands& c) { Q_EMIT c.m_events.checkForUpdatesRequested(); } },
    { .command = Command::quit,
        .objectName = "menu-quit",
        //: File menu: command that quits the application
        .menuTitle = [](R) { return MenuTr::tr("Quit"); },
        .key = Qt::CTRL | Qt::Key_Q,
        .standardKey = QKeySequence::Quit,
        .keyChoice = KeyChoice::standardWhereSame,
        .handler = [](AppCommands& c) { Q_EMIT c.quitRequested(); } },
    { .command = Command::showAllRecordings,
        .objectName = "menu-view-all-recordings",
        .menuTitle = [](R) { return MenuTr::tr("All Recordings"); },
        .key = Qt::CTRL | Qt::Key_1,
        .handler = [](AppCommands& c) { c.navigate("allRecordings"); } },
    { .command = Command::showSearch,
        .objectName = "menu-view-search",
        //: View menu: command that shows the search page
        .menuTitle = [](R) { return MenuTr::tr("Search"); },
        .key = Qt::CTRL | Qt::Key_F,
        .standardKey = QKeySequence::Find,
        .keyChoice = KeyChoice::standardWhereSame,
        .handler = [](AppCommands& c) { c.navigate("search"); } },
    { .command = Command::showHistory,
        .objectName = "menu-view-history",
        //: View menu: command that shows the dictation history
        .menuTitle = [](R) { return MenuTr::tr("History"); },
        .key = Qt::CTRL | Qt::Key_2,
        .handler = [](AppCommands& c) { c.navigate("history"); } },
    { .command = Command::showDictionary,
        .objectName = "menu-view-dictionary",
        //: View menu: command that shows the dictation dictionary
        .menuTitle = [](R) { return MenuTr::tr("Dictionary"); },
        .key = Qt::CTRL | Qt::Key_3,
        .handler = [](AppCommands& c) { c.navigate("dictionary"); } },
    { .command = Command::showSettings,
        .objectName = "menu-view-settings",
        //: View menu: command that shows the settings page
        .menuTitle = [](R) { return MenuTr::tr("Settings"); },
        //: Tray panel: button that opens the settings
        .panelTitle = [](R) { return PanelTr::tr("Settings"); },
        .key = Qt::CTRL | Qt::Key_4,
        .shownInPanel = Rule::always,
        .handler = [](AppCommands& c) { c.continueInMainWindow(MainWindowAction::settings); } },
    { .command = Command::showTrash,
        .objectName = "menu-view-trash",
        //: View menu: command that shows the deleted recordings
        .menuTitle = [](R) { return MenuTr::tr("Trash"); },
        .key = Qt::CTRL | Qt::Key_5,
        .handler = [](AppCommands& c) { c.navigate("trash"); } },
    { .command = Command::openApp,
        .objectName = "panel-open-app",
        .panelTitle = [](R) { return PanelTr::tr("Open App"); },
        .shown = Rule::never,
        .shownInPanel = Rule::always,
        .handler = [](AppCommands& c) { Q_EMIT c.showMainWindowRequested(); } },
    { .command = Command::quitNow,
        .objectName = "panel-quit",
        //: Tray panel: button that quits the application
        .panelTitle = [](R) { return PanelTr::tr("Quit"); },
        .shown = Rule::never,
        .shownInPanel = Rule::always,
        .handler = [](AppCommands& c) { Q_EMIT c.quitNowRequested(); } },
};

AppCommands::AppCommands(AppState& state, AppEvents& events, LanguageManager& language, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_events(events)
    , m_language(language)
{
    static_assert(eachCommandOnce(kRows), "every command has exactly one row");
    installRules();
    for (const Row& row : kRows) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.objectName));
        setCommandKey(action, row);
        connect(action, &QAction::triggered, this, [this, handler = row.handler] { handler(*this); });
        m_actions[std::size_t(row.command)] = action;
    }
    // The state passes on every change of the recorder.
    connect(&m_state, &AppState::changed, this, &AppCommands::refresh);
    connect(&m_language, &LanguageManager::currentChanged, this, &AppCommands::refresh);
    refresh();
}

void AppCommands::installRules()
{
    const RecorderState& recorder = m_state.recordingViewModel();
    m_rules[std::size_t(Rule::always)] = [] { return true; };
    m_rules[std::size_t(Rule::never)] = [] { return false; };
    m_rules[std::size_t(Rule::recorderBusy)] = [&recorder] { return recorder.phase() != RecordingPhase::idle; };
    m_rules[std::size_t(Rule::canPauseOrResume)] = [&recorder] { return recorder.canPause() || recorder.canResume(); };
    m_rules[std::size_t(Rule::isRecording)] = [&recorder] { return recorder.phase() == RecordingPhase::recording; };
    m_rules[std::size_t(Rule::readyToRecord)] = [this, &recorder] {
        return recorder.phase() == RecordingPhase::idle && !m_state.completedRecordingContext();
    };
    m_rules[std::size_t(Rule::canStartRecording)]
        = [this] { return m_state.isAuthenticated() && holds(Rule::noRecordingActive); };
    m_rules[std::size_t(Rule::noRecordingActive)] = [this] { return !m_state.isRecordingActive(); };
}

bool AppCommands::holds(Rule rule) const
{
    const auto& test = m_rules[std::size_t(rule)];
    return test && test();
}

void AppCommands::setRule(Rule rule, std::function<bool()> test)
{
    m_rules[std::size_t(rule)] = std::move(test);
    refresh();
}

QString AppCommands::panelTitle(const QAction* action)
{
    return action->data().toMap().value(kPanelTitle).toString();
}

QString AppCommands::panelSymbol(const QAction* action)
{
    return action->data().toMap().value(kPanelSymbol).toString();
}

bool AppCommands::shownInPanel(const QAction* action)
{
    return action->data().toMap().value(kShownInPanel).toBool();
}

void AppCommands::pauseOrResume()
{
    // Pause or resume is chosen when the command is, whatever its title says.
    RecorderState& recorder = m_state.recordingViewModel();
    if (RecorderOperations* operations = recorder.operations())
        startDetached(recorder.canResume() ? operations->resumeRecording() : operations->pauseRecording());
}

void AppCommands::startRecording()
{
    // Without a recorder the start does nothing.
    startDetached(m_state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
}

void AppCommands::stopRecording()
{
    auto stopThenTell = [](AppState* state, QPointer<AppCommands> self) -> QCoro::Task<void> {
        co_await state->stopRecording();
        if (self)
            Q_EMIT self->stopFinished();
    };
    startDetached(stopThenTell(&m_state, this));
}

void AppCommands::continueInMainWindow(MainWindowAction action)
{
    // The main window takes the action up when its content is on screen,
    // at once or once it has been brought there; signed out there is none
    // to take it, and the window only comes to the front.
    if (m_state.isAuthenticated())
        m_state.setPendingMainWindowAction(action);
    Q_EMIT showMainWindowRequested();
}

void AppCommands::navigate(const char* section)
{
    Q_EMIT m_events.navigateTo(QString::fromLatin1(section));
}

void AppCommands::refresh()
{
    const RecorderState& recorder = m_state.recordingViewModel();
    for (const Row& row : kRows) {
        QAction* command = action(row.command);
        // The panel's part first: the title set last tells of it too.
        QVariantMap panel;
        if (row.panelTitle) {
            panel.insert(kPanelTitle, row.panelTitle(recorder));
            panel.insert(kPanelSymbol, row.panelSymbol ? QString::fromLatin1(row.panelSymbol(recorder)) : QString());
            panel.insert(kShownInPanel, holds(row.shownInPanel));
        }
        command->setData(panel);
        command->setText(row.menuTitle ? row.menuTitle(recorder) : panel.value(kPanelTitle).toString());
        // The menus follow the action's presence; a command of the panel
        // alone is present where the panel shows it.
        command->setVisible(holds(row.menuTitle ? row.shown : row.shownInPanel));
        command->setEnabled(holds(row.enabled));
    }
}

} // namespace vell

#include "moc_AppCommands.cpp"
