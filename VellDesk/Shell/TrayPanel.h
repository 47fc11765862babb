#pragma once

#include "Models/Recording.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vell {

class Clock;
class ClipboardWriter;
class DictationEngine;
class DictationStore;
class LanguageManager;
class AppState;

// The tray panel, 260 px wide: while signed in the recording state and its
// controls, the three newest recordings, the last dictation (click copies it)
// and the hotkey hint, and Open App / Settings / Quit; signed out only a
// notice, "Open App" and "Quit".
class TrayPanel final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showMainWindow;
        std::function<void()> quit;
    };

    TrayPanel(AppState& state, LanguageManager& language, DictationEngine* dictation, DictationStore* history,
        ClipboardWriter& clipboard, Clock& clock, Actions actions, QWidget* parent = nullptr);

    // The panel is opening: the recent recordings are fetched when signed in.
    void panelShown();
    QCoro::Task<void> loadRecentRecordings();
    void copyLastDictation();

    QString headerStatusText() const;
    std::optional<QString> headerDurationText() const;
    QString dictationHintText() const;
    static QString hotkeyShortLabel(const QString& rawValue, bool russian);
    bool lastDictationCopied() const { return m_lastDictationCopied; }
    const std::vector<Recording>& recentRecordings() const { return m_recent; }

    void rebuild();

private:
    QString t(const char* en, const char* ru) const;
    QPushButton* commandRow(const QString& name, const QString& title, const QString& hint, bool enabled,
        std::function<void()> onClick, bool red = false);

    AppState& m_state;
    LanguageManager& m_language;
    DictationEngine* m_dictation;
    DictationStore* m_history;
    ClipboardWriter& m_clipboard;
    Clock& m_clock;
    Actions m_actions;
    std::vector<Recording> m_recent;
    bool m_lastDictationCopied = false;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace vell
