#pragma once

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <functional>

class QAction;
class QMenu;

namespace vell {

class AppEvents;
class LanguageManager;
class AppState;

// The main window ("VellDesk", object name "main", 1200 × 800, less where the screen is smaller) with its
// menus: a File menu with the recording commands, import, settings, the
// update check and Quit, and a View menu for navigation. Item titles follow
// the interface language at once; presence and enabling follow the state.
class WindowFrame final : public QMainWindow {
    Q_OBJECT
public:
    WindowFrame(AppState& state, LanguageManager& language, AppEvents& events, QWidget* parent = nullptr);

    // The first size of the window, and what a window manager's frame takes
    // around it at most (a title bar, borders).
    static constexpr QSize kPreferredSize { 1200, 800 };
    static constexpr QSize kFrameAllowance { 16, 40 };
    // `preferred`, shrunk where the screen's free area `available` less the
    // frame is smaller (an invalid area keeps it).
    static QSize fittedSize(QSize preferred, QRect available);

    // The action with that object name ("menu-new-recording", ...).
    QAction* action(const QString& name) const { return m_actions.value(name); }
    void setContent(QWidget* content);
    void refreshMenus();

Q_SIGNALS:
    void shown();
    // File > Quit.
    void quitRequested();
    // File > Check for Updates… (disabled while a recording is active).
    void checkForUpdatesRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const QString& name, const QKeySequence& shortcut, std::function<void()> onTrigger);
    void retitle();

    AppState& m_state;
    LanguageManager& m_language;
    AppEvents& m_events;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QAction* m_recordingDivider = nullptr;
    QHash<QString, QAction*> m_actions;
};

} // namespace vell
