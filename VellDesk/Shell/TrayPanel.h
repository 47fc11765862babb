#pragma once

#include "Models/Recording.h"
#include "Shell/AppCommands.h"

#include <QCoroTask>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;

namespace vell {

class Clock;
class ClipboardWriter;
class ContentButton;
class DictationEngine;
class DictationStore;
class ElidedLabel;
class LanguageManager;
class AppState;
class VellSectionHeader;

// The tray panel, 260 px wide: while signed in the recording state and its
// controls, the three newest recordings, the last dictation (click copies it)
// and the hotkey hint, and Open App / Settings / Quit; signed out only a
// notice, "Open App" and "Quit". The commands are the application's
// (AppCommands); the panel's widgets are made once and follow the state in
// place.
class TrayPanel final : public QWidget {
    Q_OBJECT
public:
    // The widest the last dictation's text may run, and its line count.
    static constexpr int kLastDictationTextWidth = 196;
    static constexpr int kLastDictationLines = 2;
    static constexpr int kRecentRows = 3;
    static constexpr int kWidth = 260;
    // What the primary button's look leaves around its text, each side.
    static constexpr int kPrimaryButtonPadding = 24;

    TrayPanel(AppCommands& commands, AppState& state, LanguageManager& language, DictationEngine* dictation,
        DictationStore* history, ClipboardWriter& clipboard, Clock& clock, QWidget* parent = nullptr);

    // The panel is opening: brought up to date, and the recent recordings
    // are fetched when signed in.
    void panelShown();
    QCoro::Task<void> loadRecentRecordings();
    void copyLastDictation();

    QString headerStatusText() const;
    std::optional<QString> headerDurationText() const;
    QString dictationHintText() const;
    static QString hotkeyShortLabel(const QString& rawValue);
    bool lastDictationCopied() const { return m_lastDictationCopied; }
    const std::vector<Recording>& recentRecordings() const { return m_recent; }
    // Whether a change arrived while hidden that the widgets do not show yet.
    bool isStale() const { return m_stale; }

    // Brings the widgets up to date now.
    void showState();

Q_SIGNALS:
    // A recent recording was chosen: it opens in the main window.
    void showMainWindowRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A change of the observed objects: applied at once while the panel is
    // shown, else when it is shown next.
    void refresh();
    void fitHeight();
    void closeForAction();
    QWidget* makeSignedOut();
    QWidget* makeSignedIn();
    QWidget* makeHeader(QWidget* parent);
    QWidget* makeControls(QWidget* parent);
    QWidget* makeRecent(QWidget* parent);
    QWidget* makeDictation(QWidget* parent);
    // The button shows the action's title (wrapped at words over two lines
    // of the primary button's type `wrapWidth` wide, when given) and
    // chooses it.
    void bindToAction(QPushButton* button, QAction* action, int wrapWidth = 0);
    QPushButton* footerEntry(QWidget* parent, const char* name, AppCommands::Command command);
    void showTexts();
    void showHeader();
    void showRecent();
    void showDictation();

    AppCommands& m_commands;
    AppState& m_state;
    LanguageManager& m_language;
    DictationEngine* m_dictation;
    DictationStore* m_history;
    ClipboardWriter& m_clipboard;
    Clock& m_clock;
    std::vector<Recording> m_recent;
    bool m_lastDictationCopied = false;
    bool m_stale = false;
    // The panel's Stop was chosen: the recent recordings are fetched again
    // once it has finished.
    bool m_reloadAfterStop = false;

    QWidget* m_signedOut = nullptr;
    QLabel* m_notSignedIn = nullptr;
    QPushButton* m_openAppSignedOut = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_statusDot = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_duration = nullptr;
    QWidget* m_saving = nullptr;
    QLabel* m_savingText = nullptr;
    VellSectionHeader* m_recentHeader = nullptr;
    QLabel* m_noRecordings = nullptr;
    std::array<ContentButton*, kRecentRows> m_recentRows {};
    std::array<ElidedLabel*, kRecentRows> m_recentTitles {};
    std::array<QLabel*, kRecentRows> m_recentDates {};
    VellSectionHeader* m_dictationHeader = nullptr;
    ContentButton* m_lastDictation = nullptr;
    QLabel* m_lastDictationIcon = nullptr;
    QLabel* m_lastDictationText = nullptr;
    QLabel* m_lastDictationTime = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace vell
