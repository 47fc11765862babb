/*
 * Builds the main window's menu bar from the shared command actions and hosts the page content
 * under a language-aware root widget. The constructor creates the menus without titles, and
 * retitle() fills them in, then and on later language changes. Content goes in through
 * contentParent(), which supplies the root, and then setContent().
 */
#include "Shell/WindowFrame.h"

#include "Foundation/Text/LanguageManager.h"
#include "Shell/AppCommands.h"
#include "UI/LanguageManagedRoot.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace vell {

namespace {

// Gives the menu titles the translation context "WindowFrame"; renaming it would detach them from
// their translations.
struct WindowFrameTr {
    Q_DECLARE_TR_FUNCTIONS(WindowFrame)
};

} // namespace

WindowFrame::WindowFrame(AppCommands& commands, LanguageManager& language, QWidget* parent)
    : QMainWindow(parent)
    , m_commands(commands)
    , m_language(language)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VellDesk"));
    // The first size fits the screen's free area with room for the window
    // manager's frame: on a small screen the title bar and the buttons at
    // the bottom stay in view.
    resize(fittedSize(kPreferredSize, screen() ? screen()->availableGeometry() : QRect()));

    using Command = AppCommands::Command;
    m_fileMenu = menuBar()->addMenu(QString());
    m_fileMenu->setObjectName(QStringLiteral("menu-file"));
    m_fileMenu->addAction(m_commands.action(Command::pauseResume));
    m_fileMenu->addAction(m_commands.action(Command::stopRecording));
    m_recordingDivider = m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_commands.action(Command::newRecording));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_commands.action(Command::importAudioFile));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_commands.action(Command::settings));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_commands.action(Command::checkForUpdates));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_commands.action(Command::quit));

    m_viewMenu = menuBar()->addMenu(QString());
    m_viewMenu->setObjectName(QStringLiteral("menu-view"));
    for (const Command command : { Command::showAllRecordings, Command::showSearch, Command::showHistory,
             Command::showDictionary, Command::showSettings }) {
        m_viewMenu->addAction(m_commands.action(command));
    }
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(m_commands.action(Command::showTrash));

    // The divider under the recording commands comes and goes with them.
    connect(
        m_commands.action(Command::pauseResume), &QAction::visibleChanged, this, &WindowFrame::showRecordingDivider);
    // The signal reports only later changes, so the divider's first state is set here.
    showRecordingDivider();
    retitle();
}

QSize WindowFrame::fittedSize(QSize preferred, QRect available)
{
    // Without a screen the constructor passes a default QRect, which is invalid, and the window
    // keeps its preferred size.
    if (!available.isValid())
        return preferred;
    // With 1280 × 720 free, the frame allowance leaves 1264 × 680, so 1200 × 800 becomes 1200 ×
    // 680. The lower bound of 1 × 1 matters when the free area is smaller than the allowance,
    // where the subtraction gives zero or negative sizes.
    return preferred.boundedTo(available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
}

QWidget* WindowFrame::contentParent()
{
    auto* root = qobject_cast<LanguageManagedRoot*>(centralWidget());
    // A root that is still empty is handed out again, so setContent() finds the one the content
    // was made in. Once it has content a fresh root replaces it, and QMainWindow disposes of the
    // old central widget with what it holds.
    if (!root || root->content()) {
        root = new LanguageManagedRoot(nullptr, &m_language, this);
        setCentralWidget(root);
    }
    return root;
}

void WindowFrame::setContent(QWidget* content)
{
    auto* root = qobject_cast<LanguageManagedRoot*>(contentParent());
    root->setContent(content);
}

void WindowFrame::retitle()
{
    //: Menu bar: the File menu (& marks the access key)
    m_fileMenu->setTitle(WindowFrameTr::tr("&File"));
    //: Menu bar: the View menu (& marks the access key)
    m_viewMenu->setTitle(WindowFrameTr::tr("&View"));
}

void WindowFrame::showRecordingDivider()
{
    m_recordingDivider->setVisible(m_commands.action(AppCommands::Command::pauseResume)->isVisible());
}

void WindowFrame::showEvent(QShowEvent* event)
{
    // The base class handles the event first; the signal follows each show event, not just the
    // first.
    QMainWindow::showEvent(event);
    Q_EMIT shown();
}

void WindowFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retitle();
}

} // namespace vell

#include "moc_WindowFrame.cpp"
