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

namespace vell {

namespace {

// The menus keep the main window's texts, the panel its own.
struct MenuTr {
    Q_DECLARE_TR_FUNCTIONS(WindowFrame)
};
struct PanelTr {
    Q_DECLARE_TR_FUNCTIONS(TrayPanel)
};

using Menu = AppCommands::Menu;
using Panel = AppCommands::Panel;
using Rule = AppCommands::Rule;

// When each command is shown and when it may be chosen: one row a command,
// naming it, in any order.
template <typename Command> struct Placement {
    Command command;
    Rule shown;
    Rule enabled;
};

constexpr Placement<Menu> kMenuPlacement[] = {
    { Menu::pauseResume, Rule::recorderBusy, Rule::canPauseOrResume },
    { Menu::stopRecording, Rule::recorderBusy, Rule::isRecording },
    { Menu::newRecording, Rule::always, Rule::canStartRecording },
    { Menu::importAudioFile, Rule::always, Rule::canImport },
    { Menu::settings, Rule::always, Rule::noRecordingActive },
    { Menu::checkForUpdates, Rule::always, Rule::noRecordingActive },
    { Menu::quit, Rule::always, Rule::always },
    { Menu::showAllRecordings, Rule::always, Rule::always },
    { Menu::showSearch, Rule::always, Rule::always },
    { Menu::showHistory, Rule::always, Rule::always },
    { Menu::showDictionary, Rule::always, Rule::always },
    { Menu::showSettings, Rule::always, Rule::always },
    { Menu::showTrash, Rule::always, Rule::always },
};

// The panel's Record and Import rows can always be chosen: without a
// recorder or a session the start does nothing, the import waits in the
// main window.
constexpr Placement<Panel> kPanelPlacement[] = {
    { Panel::pauseResume, Rule::recorderBusy, Rule::canPauseOrResume },
    { Panel::stop, Rule::recorderBusy, Rule::isRecording },
    { Panel::record, Rule::readyToRecord, Rule::always },
    { Panel::importAudioFile, Rule::readyToRecord, Rule::always },
    { Panel::openApp, Rule::always, Rule::always },
    { Panel::settings, Rule::always, Rule::always },
    { Panel::quit, Rule::always, Rule::always },
};

// Every command has exactly one row: none left out, none twice.
template <typename Command, std::size_t n> constexpr bool eachCommandOnce(const Placement<Command> (&rows)[n])
{
    if (n != std::size_t(Command::count))
        return false;
    for (std::size_t command = 0; command < n; ++command) {
        std::size_t found = 0;
        for (const Placement<Command>& row : rows)
            found += std::size_t(row.command) == command ? 1 : 0;
        if (found != 1)
            return false;
    }
    return true;
}
static_assert(eachCommandOnce(kMenuPlacement), "every menu command has exactly one placement row");
static_assert(eachCommandOnce(kPanelPlacement), "every panel command has exactly one placement row");

// The platform's standard key where it is the one wanted, else that one: on
// a desktop whose scheme binds the standard command elsewhere, the
// application keeps its own key.
void setCommandKey(QAction* action, QKeySequence::StandardKey standard, const QKeySequence& wanted)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(standard);
    if (!bindings.isEmpty() && bindings.first() == wanted)
        action->setShortcuts(standard);
    else
        action->setShortcut(wanted);
}

} // namespace

AppCommands::AppCommands(AppState& state, AppEvents& events, LanguageManager& language, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_events(events)
    , m_language(language)
{
    installRules();
    makeMenuCommands();
    makePanelCommands();
    // The state passes on every change of the recorder.
    connect(&m_state, &AppState::changed, this, &AppCommands::refresh);
    connect(&m_language, &LanguageManager::currentChanged, this, &AppCommands::refresh);
    refresh();
}

void AppCommands::installRules()
{
    const RecorderState& recorder = m_state.recordingViewModel();
    m_rules[std::size_t(Rule::always)] = [] { return true; };
    m_rules[std::size_t(Rule::recorderBusy)] = [&recorder] { return recorder.phase() != RecordingPhase::idle; };
    m_rules[std::size_t(Rule::canPauseOrResume)] = [&recorder] { return recorder.canPause() || recorder.canResume(); };
    m_rules[std::size_t(Rule::isRecording)] = [&recorder] { return recorder.phase() == RecordingPhase::recording; };
    m_rules[std::size_t(Rule::readyToRecord)] = [this, &recorder] {
        return recorder.phase() == RecordingPhase::idle && !m_state.completedRecordingContext();
    };
    m_rules[std::size_t(Rule::canStartRecording)]
        = [this, &recorder] { return holds(Rule::canImport) && recorder.canRecord(); };
    m_rules[std::size_t(Rule::canImport)]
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

QAction* AppCommands::make(const char* name, std::function<void()> handler)
{
    auto* action = new QAction(this);
    if (name)
        action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

void AppCommands::makeMenuCommands()
{
    auto navigate = [this](const char* section) {
        return [this, section] { Q_EMIT m_events.navigateTo(QString::fromLatin1(section)); };
    };
    auto settings = [this] { Q_EMIT m_events.navigateToSettings(); };
    auto& m = m_menu;
    m[std::size_t(Menu::pauseResume)] = make("menu-pause-resume", [this] { pauseOrResume(); });
    m[std::size_t(Menu::stopRecording)]
        = make("menu-stop-recording", [this] { startDetached(m_state.stopRecording()); });
    m[std::size_t(Menu::newRecording)] = make("menu-new-recording", [this] { startRecording(); });
    m[std::size_t(Menu::importAudioFile)]
        = make("menu-import-audio", [this] { Q_EMIT m_events.importAudioFileRequested(); });
    m[std::size_t(Menu::settings)] = make("menu-settings", settings);
    m[std::size_t(Menu::checkForUpdates)]
        = make("menu-check-for-updates", [this] { Q_EMIT checkForUpdatesRequested(); });
    m[std::size_t(Menu::quit)] = make("menu-quit", [this] { Q_EMIT quitRequested(); });
    m[std::size_t(Menu::showAllRecordings)] = make("menu-view-all-recordings", navigate("allRecordings"));
    m[std::size_t(Menu::showSearch)] = make("menu-view-search", navigate("search"));
    m[std::size_t(Menu::showHistory)] = make("menu-view-history", navigate("history"));
    m[std::size_t(Menu::showDictionary)] = make("menu-view-dictionary", navigate("dictionary"));
    m[std::size_t(Menu::showSettings)] = make("menu-view-settings", settings);
    m[std::size_t(Menu::showTrash)] = make("menu-view-trash", navigate("trash"));

    action(Menu::pauseResume)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    action(Menu::stopRecording)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    setCommandKey(action(Menu::newRecording), QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N));
    action(Menu::importAudioFile)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    action(Menu::settings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    setCommandKey(action(Menu::quit), QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    action(Menu::showAllRecordings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    setCommandKey(action(Menu::showSearch), QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F));
    action(Menu::showHistory)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    action(Menu::showDictionary)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    action(Menu::showSettings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_4));
    action(Menu::showTrash)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_5));
}

void AppCommands::makePanelCommands()
{
    auto inMainWindow = [this](MainWindowAction next) {
        return [this, next] {
            m_state.setPendingMainWindowAction(next);
            Q_EMIT showMainWindowRequested();
        };
    };
    auto& p = m_panel;
    p[std::size_t(Panel::pauseResume)] = make(nullptr, [this] { pauseOrResume(); });
    p[std::size_t(Panel::stop)] = make(nullptr, [this] { stopFromPanel(); });
    p[std::size_t(Panel::record)] = make(nullptr, [this] { startRecording(); });
    p[std::size_t(Panel::importAudioFile)] = make(nullptr, inMainWindow(MainWindowAction::importAudioFile));
    p[std::size_t(Panel::openApp)] = make(nullptr, [this] { Q_EMIT showMainWindowRequested(); });
    p[std::size_t(Panel::settings)] = make(nullptr, inMainWindow(MainWindowAction::settings));
    p[std::size_t(Panel::quit)] = make(nullptr, [this] { Q_EMIT quitNowRequested(); });
    // The panel shows the menu's keys beside its rows.
    followKey(Panel::pauseResume, Menu::pauseResume);
    followKey(Panel::stop, Menu::stopRecording);
    followKey(Panel::record, Menu::newRecording);
    followKey(Panel::importAudioFile, Menu::importAudioFile);
}

void AppCommands::followKey(Panel command, Menu keyOf)
{
    QAction* source = action(keyOf);
    QAction* follower = action(command);
    auto follow = [source, follower] {
        if (follower->shortcut() != source->shortcut())
            follower->setShortcut(source->shortcut());
    };
    connect(source, &QAction::changed, follower, follow);
    follow();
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
    startDetached(m_state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
}

void AppCommands::stopFromPanel()
{
    auto stopThenTell = [](AppState* state, QPointer<AppCommands> self) -> QCoro::Task<void> {
        co_await state->stopRecording();
        if (self)
            Q_EMIT self->panelStopFinished();
    };
    startDetached(stopThenTell(&m_state, this));
}

void AppCommands::retitle()
{
    const RecorderState& recorder = m_state.recordingViewModel();
    const bool paused = recorder.canResume();
    const bool recording = recorder.phase() == RecordingPhase::recording;
    const std::pair<Menu, QString> menuTitles[] = {
        { Menu::pauseResume, paused ? MenuTr::tr("Resume Recording") : MenuTr::tr("Pause Recording") },
        { Menu::stopRecording, MenuTr::tr("Stop Recording") },
        { Menu::newRecording, MenuTr::tr("New Recording") },
        { Menu::importAudioFile, MenuTr::tr("Import Audio File") },
        //: File menu: command that opens the settings
        { Menu::settings, MenuTr::tr("Settings…") },
        { Menu::checkForUpdates, MenuTr::tr("Check for Updates…") },
        //: File menu: command that quits the application
        { Menu::quit, MenuTr::tr("Quit") },
        { Menu::showAllRecordings, MenuTr::tr("All Recordings") },
        //: View menu: command that shows the search page
        { Menu::showSearch, MenuTr::tr("Search") },
        //: View menu: command that shows the dictation history
        { Menu::showHistory, MenuTr::tr("History") },
        //: View menu: command that shows the dictation dictionary
        { Menu::showDictionary, MenuTr::tr("Dictionary") },
        //: View menu: command that shows the settings page
        { Menu::showSettings, MenuTr::tr("Settings") },
        //: View menu: command that shows the deleted recordings
        { Menu::showTrash, MenuTr::tr("Trash") },
    };
    for (const auto& [command, title] : menuTitles)
        action(command)->setText(title);

    // Each panel action's data is the name of its row's symbol.
    const struct {
        Panel command;
        QString title;
        const char* symbol;
    } panelTitles[] = {
        { Panel::pauseResume, paused ? PanelTr::tr("Resume Recording") : PanelTr::tr("Pause Recording"),
            paused ? "play.circle.fill" : "pause.circle" },
        { Panel::stop, recording ? PanelTr::tr("Stop Recording") : recorder.statusTitle(),
            recording ? "stop.circle.fill" : "hourglass.circle" },
        //: Tray panel: command that starts a new recording (a verb)
        { Panel::record, PanelTr::tr("Record"), "waveform" },
        { Panel::importAudioFile, PanelTr::tr("Import Audio File"), "square.and.arrow.down" },
        { Panel::openApp, PanelTr::tr("Open App"), nullptr },
        //: Tray panel: button that opens the settings
        { Panel::settings, PanelTr::tr("Settings"), nullptr },
        //: Tray panel: button that quits the application
        { Panel::quit, PanelTr::tr("Quit"), nullptr },
    };
    for (const auto& row : panelTitles) {
        action(row.command)->setText(row.title);
        action(row.command)->setData(row.symbol ? QString::fromLatin1(row.symbol) : QString());
    }
}

void AppCommands::refresh()
{
    retitle();
    for (const Placement<Menu>& row : kMenuPlacement) {
        action(row.command)->setVisible(holds(row.shown));
        action(row.command)->setEnabled(holds(row.enabled));
    }
    for (const Placement<Panel>& row : kPanelPlacement) {
        action(row.command)->setVisible(holds(row.shown));
        action(row.command)->setEnabled(holds(row.enabled));
    }
}

} // namespace vell

#include "moc_AppCommands.cpp"
