#pragma once

#include <QObject>
#include <array>
#include <functional>

class QAction;

namespace vell {

class AppEvents;
class AppState;
class LanguageManager;

// Every command of the main window's menus and of the tray panel, made once.
// A command's handler, its key and the rules that show and enable it live
// here; the menus and the panel only place these actions. Where a command
// stands in both places (pause and resume, stop, start, import), each place
// has its own action, with its own title and symbol, but the one handler, the
// key of the menu's action (the panel's follows it) and, where both places
// share a rule, that one rule.
class AppCommands final : public QObject {
    Q_OBJECT
public:
    // The menus' commands: the File menu's, then the View menu's.
    enum class Menu {
        pauseResume,
        stopRecording,
        newRecording,
        importAudioFile,
        settings,
        checkForUpdates,
        quit,
        showAllRecordings,
        showSearch,
        showHistory,
        showDictionary,
        showSettings,
        showTrash,
        // Not a command: how many there are.
        count,
    };
    // The tray panel's commands; count is not one.
    enum class Panel { pauseResume, stop, record, importAudioFile, openApp, settings, quit, count };
    // When a command is shown, and when it may be chosen.
    enum class Rule {
        always,
        // The recorder is not idle: its pause and stop commands are shown.
        recorderBusy,
        canPauseOrResume,
        // The recorder is in its recording phase: stop may be chosen.
        isRecording,
        // The recorder is idle and no stopped recording is being saved.
        readyToRecord,
        // Signed in, no recording active, and a recorder to start.
        canStartRecording,
        // Signed in and no recording active.
        canImport,
        noRecordingActive,
        // Not a rule: how many there are.
        count,
    };
    static constexpr int kMenuCount = int(Menu::count);
    static constexpr int kPanelCount = int(Panel::count);
    static constexpr int kRuleCount = int(Rule::count);

    AppCommands(AppState& state, AppEvents& events, LanguageManager& language, QObject* parent = nullptr);

    QAction* action(Menu command) const { return m_menu[std::size_t(command)]; }
    QAction* action(Panel command) const { return m_panel[std::size_t(command)]; }

    bool holds(Rule rule) const;
    // Replaces a rule's test for every command it governs, in either place;
    // the actions follow at once.
    void setRule(Rule rule, std::function<bool()> test);
    // Titles, presence and enabling brought up to date with the state and
    // the interface language.
    void refresh();

Q_SIGNALS:
    // The menu's Quit: asks first while a recording runs.
    void quitRequested();
    // The panel's Quit: at once, without asking; a running recording is
    // stopped and saved on the way out.
    void quitNowRequested();
    void checkForUpdatesRequested();
    // A panel command that continues in the main window.
    void showMainWindowRequested();
    // A stop chosen in the panel has finished (the recording is saved or failed).
    void panelStopFinished();

private:
    void installRules();
    void makeMenuCommands();
    void makePanelCommands();
    QAction* make(const char* name, std::function<void()> handler);
    void followKey(Panel command, Menu keyOf);
    void retitle();
    void pauseOrResume();
    void startRecording();
    void stopFromPanel();

    AppState& m_state;
    AppEvents& m_events;
    LanguageManager& m_language;
    std::array<QAction*, kMenuCount> m_menu {};
    std::array<QAction*, kPanelCount> m_panel {};
    std::array<std::function<bool()>, kRuleCount> m_rules {};
};

} // namespace vell
