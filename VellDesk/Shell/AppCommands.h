#pragma once

#include <QObject>
#include <array>
#include <functional>

class QAction;

namespace vell {

class AppEvents;
class AppState;
class LanguageManager;
enum class MainWindowAction;

// Every command of the main window's menus and of the tray panel, one
// `QAction` each, made once from one row that names the command: its object
// name, titles, key, the rules that show and enable it and its handler. The
// menus, the panel and the settings place these actions; a command that
// stands in two places is the same action in both. The panel's own wording
// and symbol, and whether its row is shown there, ride on the action (see
// panelTitle(), panelSymbol(), shownInPanel()).
class AppCommands final : public QObject {
    Q_OBJECT
public:
    enum class Command {
        // The File menu's; pause, stop, new recording and import are the
        // panel's recording rows too.
        pauseResume,
        stopRecording,
        newRecording,
        importAudioFile,
        settings,
        checkForUpdates,
        quit,
        // The View menu's; its Settings is the panel's Settings too.
        showAllRecordings,
        showSearch,
        showHistory,
        showDictionary,
        showSettings,
        showTrash,
        // The panel's alone.
        openApp,
        quitNow,
        // Not a command: how many there are.
        count,
    };
    // When a command is shown, and when it may be chosen.
    enum class Rule {
        always,
        // Not in that place at all.
        never,
        // The recorder is not idle: its pause and stop commands are shown.
        recorderBusy,
        canPauseOrResume,
        // The recorder is in its recording phase: stop may be chosen.
        isRecording,
        // The recorder is idle and no stopped recording is being saved.
        readyToRecord,
        // Signed in and no recording active: a recording may start, a file
        // may be imported.
        canStartRecording,
        noRecordingActive,
        // Not a rule: how many there are.
        count,
    };
    static constexpr int kCommandCount = int(Command::count);
    static constexpr int kRuleCount = int(Rule::count);

    AppCommands(AppState& state, AppEvents& events, LanguageManager& language, QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions[std::size_t(command)]; }

    // What the tray panel shows of an action: its own title, the name of its
    // row's symbol (empty for none), and whether its row stands in the panel
    // now. The action's changed() signal tells of a change of any of them.
    static QString panelTitle(const QAction* action);
    static QString panelSymbol(const QAction* action);
    static bool shownInPanel(const QAction* action);

    bool holds(Rule rule) const;
    // Replaces a rule's test for every command it governs, in every place;
    // the actions follow at once.
    void setRule(Rule rule, std::function<bool()> test);
    // Titles, presence and enabling brought up to date with the state and
    // the interface language.
    void refresh();

    struct Row;

Q_SIGNALS:
    // The menu's Quit: asks first while a recording runs.
    void quitRequested();
    // The panel's Quit: at once, without asking; a running recording is
    // stopped and saved on the way out.
    void quitNowRequested();
    // A command that continues in the main window.
    void showMainWindowRequested();
    // A stop chosen from any place has finished (the recording is saved or
    // failed).
    void stopFinished();

private:
    // One row a command, in the order of the enumeration or any other.
    static const Row kRows[];
    void installRules();
    void pauseOrResume();
    void startRecording();
    void stopRecording();
    void continueInMainWindow(MainWindowAction action);
    void navigate(const char* section);

    AppState& m_state;
    AppEvents& m_events;
    LanguageManager& m_language;
    std::array<QAction*, kCommandCount> m_actions {};
    std::array<std::function<bool()>, kRuleCount> m_rules {};
};

} // namespace vell
