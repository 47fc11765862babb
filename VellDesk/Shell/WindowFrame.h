#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;

namespace vell {

class AppCommands;
class LanguageManager;

// The main window ("VellDesk", object name "main", 1200 × 800, less where the screen is smaller) with its
// menus: a File menu with the recording commands, import, settings, the
// update check and Quit, and a View menu for navigation. The items are the
// application's commands; the window only places them.
class WindowFrame final : public QMainWindow {
    Q_OBJECT
public:
    WindowFrame(AppCommands& commands, LanguageManager& language, QWidget* parent = nullptr);

    // The first size of the window, and what a window manager's frame takes
    // around it at most (a title bar, borders).
    static constexpr QSize kPreferredSize { 1200, 800 };
    static constexpr QSize kFrameAllowance { 16, 40 };
    // `preferred`, shrunk where the screen's free area `available` less the
    // frame is smaller (an invalid area keeps it).
    static QSize fittedSize(QSize preferred, QRect available);

    // The widget to make the content in: content made as its child is styled
    // once, where one made elsewhere is styled again as it moves in.
    QWidget* contentParent();
    void setContent(QWidget* content);

Q_SIGNALS:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retitle();
    void showRecordingDivider();

    AppCommands& m_commands;
    LanguageManager& m_language;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QAction* m_recordingDivider = nullptr;
};

} // namespace vell
