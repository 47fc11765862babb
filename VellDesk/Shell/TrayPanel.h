#pragma once

#include "Models/Recording.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QDateTime;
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
    // The widest the last dictation's text may run, and its line count.
    static constexpr int kLastDictationTextWidth = 196;
    static constexpr int kLastDictationLines = 2;

    TrayPanel(AppState& state, LanguageManager& language, DictationEngine* dictation, DictationStore* history,
        ClipboardWriter& clipboard, Clock& clock, QWidget* parent = nullptr);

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

    // Brings the widgets up to date now, rebuilding only the sections whose
    // content changed.
    void rebuild();

Q_SIGNALS:
    // Open App, and every row that continues in the main window.
    void showMainWindowRequested();
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A change of the observed objects: applied at once while the panel is
    // shown, else when it is shown next.
    void refresh();
    void closeForAction();
    QPushButton* commandRow(QWidget* parent, const QString& name, const QString& title, const QString& hint,
        bool enabled, std::function<void()> onClick, bool red = false);
    QPushButton* lastDictationRow(QWidget* parent, const QString& text, const QDateTime& timestamp);
    // Empties a section's container and gives the new content's widget.
    static QWidget* freshContent(QWidget* container);
    void buildBody();
    void buildHeader();
    void buildControls();
    void buildRecent();
    void buildDictation();
    QString bodyKey() const;
    QString headerKey() const;
    QString controlsKey() const;
    QString recentKey() const;
    QString dictationKey() const;

    AppState& m_state;
    LanguageManager& m_language;
    DictationEngine* m_dictation;
    DictationStore* m_history;
    ClipboardWriter& m_clipboard;
    Clock& m_clock;
    std::vector<Recording> m_recent;
    bool m_lastDictationCopied = false;
    bool m_stale = false;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_recentSection = nullptr;
    QWidget* m_dictationSection = nullptr;
    // What each part shows; a part is rebuilt when its key changes.
    std::optional<QString> m_bodyKey;
    QString m_headerKey;
    QString m_controlsKey;
    QString m_recentKey;
    QString m_dictationKey;
};

} // namespace vell
