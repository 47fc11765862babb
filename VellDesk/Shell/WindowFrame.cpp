#include "Shell/WindowFrame.h"

#include "Core/AppEvents.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/LanguageManagedRoot.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace vell {

namespace {

struct WindowFrameTr {
    Q_DECLARE_TR_FUNCTIONS(WindowFrame)
};

} // namespace

WindowFrame::WindowFrame(AppState& state, LanguageManager& language, AppEvents& events, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_language(language)
    , m_events(events)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VellDesk"));
    // The first size fits the screen's free area with room for the window
    // manager's frame: on a small screen the title bar and the buttons at
    // the bottom stay in view.
    resize(fittedSize(kPreferredSize, screen() ? screen()->availableGeometry() : QRect()));

    m_fileMenu = menuBar()->addMenu(QString());
    m_fileMenu->setObjectName(QStringLiteral("menu-file"));
    RecorderState& recorder = m_state.recordingViewModel();
    addItem(m_fileMenu, QStringLiteral("menu-pause-resume"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] {
        RecorderState& rec = m_state.recordingViewModel();
        if (RecorderOperations* ops = rec.operations())
            startDetached(rec.canResume() ? ops->resumeRecording() : ops->pauseRecording());
    });
    addItem(m_fileMenu, QStringLiteral("menu-stop-recording"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { startDetached(m_state.stopRecording()); });
    m_recordingDivider = m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("menu-new-recording"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        startDetached(m_state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    });
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("menu-import-audio"), QKeySequence(Qt::CTRL | Qt::Key_I),
        [this] { Q_EMIT m_events.importAudioFileRequested(); });
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("menu-settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { Q_EMIT m_events.navigateToSettings(); });
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("menu-check-for-updates"), QKeySequence(),
        [this] { Q_EMIT checkForUpdatesRequested(); });
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("menu-quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [this] { Q_EMIT quitRequested(); });

    m_viewMenu = menuBar()->addMenu(QString());
    m_viewMenu->setObjectName(QStringLiteral("menu-view"));
    const struct {
        const char* name;
        QKeySequence shortcut;
        const char* section;
    } views[] = {
        { "menu-view-all-recordings", QKeySequence(Qt::CTRL | Qt::Key_1), "allRecordings" },
        { "menu-view-search", QKeySequence(Qt::CTRL | Qt::Key_F), "search" },
        { "menu-view-history", QKeySequence(Qt::CTRL | Qt::Key_2), "history" },
        { "menu-view-dictionary", QKeySequence(Qt::CTRL | Qt::Key_3), "dictionary" },
        { "menu-view-settings", QKeySequence(Qt::CTRL | Qt::Key_4), nullptr },
        { "menu-view-trash", QKeySequence(Qt::CTRL | Qt::Key_5), "trash" },
    };
    for (const auto& view : views) {
        if (QLatin1String(view.name) == QLatin1String("menu-view-trash"))
            m_viewMenu->addSeparator();
        const QString section = view.section ? QString::fromLatin1(view.section) : QString();
        addItem(m_viewMenu, QString::fromLatin1(view.name), view.shortcut, [this, section] {
            if (section.isEmpty())
                Q_EMIT m_events.navigateToSettings();
            else
                Q_EMIT m_events.navigateTo(section);
        });
    }

    connect(&m_state, &AppState::changed, this, &WindowFrame::refreshMenus);
    connect(&recorder, &RecorderState::changed, this, &WindowFrame::refreshMenus);
    refreshMenus();
}

QSize WindowFrame::fittedSize(QSize preferred, QRect available)
{
    if (!available.isValid())
        return preferred;
    return preferred.boundedTo(available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
}

QAction* WindowFrame::addItem(
    QMenu* menu, const QString& name, const QKeySequence& shortcut, std::function<void()> onTrigger)
{
    auto* item = menu->addAction(QString());
    item->setObjectName(name);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [onTrigger = std::move(onTrigger)] { onTrigger(); });
    m_actions.insert(name, item);
    return item;
}

void WindowFrame::setContent(QWidget* content)
{
    setCentralWidget(new LanguageManagedRoot(content, &m_language));
}

void WindowFrame::retitle()
{
    const RecorderState& recorder = m_state.recordingViewModel();
    //: Menu bar: the File menu (& marks the access key)
    m_fileMenu->setTitle(WindowFrameTr::tr("&File"));
    //: Menu bar: the View menu (& marks the access key)
    m_viewMenu->setTitle(WindowFrameTr::tr("&View"));
    action(QStringLiteral("menu-pause-resume"))
        ->setText(recorder.canResume() ? WindowFrameTr::tr("Resume Recording") : WindowFrameTr::tr("Pause Recording"));
    action(QStringLiteral("menu-stop-recording"))->setText(WindowFrameTr::tr("Stop Recording"));
    action(QStringLiteral("menu-new-recording"))->setText(WindowFrameTr::tr("New Recording"));
    action(QStringLiteral("menu-import-audio"))->setText(WindowFrameTr::tr("Import Audio File"));
    //: File menu: command that opens the settings
    action(QStringLiteral("menu-settings"))->setText(WindowFrameTr::tr("Settings…"));
    action(QStringLiteral("menu-check-for-updates"))->setText(WindowFrameTr::tr("Check for Updates…"));
    //: File menu: command that quits the application
    action(QStringLiteral("menu-quit"))->setText(WindowFrameTr::tr("Quit"));
    action(QStringLiteral("menu-view-all-recordings"))->setText(WindowFrameTr::tr("All Recordings"));
    //: View menu: command that shows the search page
    action(QStringLiteral("menu-view-search"))->setText(WindowFrameTr::tr("Search"));
    //: View menu: command that shows the dictation history
    action(QStringLiteral("menu-view-history"))->setText(WindowFrameTr::tr("History"));
    //: View menu: command that shows the dictation dictionary
    action(QStringLiteral("menu-view-dictionary"))->setText(WindowFrameTr::tr("Dictionary"));
    //: View menu: command that shows the settings page
    action(QStringLiteral("menu-view-settings"))->setText(WindowFrameTr::tr("Settings"));
    //: View menu: command that shows the deleted recordings
    action(QStringLiteral("menu-view-trash"))->setText(WindowFrameTr::tr("Trash"));
}

void WindowFrame::refreshMenus()
{
    retitle();
    const RecorderState& recorder = m_state.recordingViewModel();
    const bool running = recorder.phase() != RecordingPhase::idle;
    const bool active = m_state.isRecordingActive();
    action(QStringLiteral("menu-pause-resume"))->setVisible(running);
    action(QStringLiteral("menu-pause-resume"))->setEnabled(recorder.canPause() || recorder.canResume());
    action(QStringLiteral("menu-stop-recording"))->setVisible(running);
    action(QStringLiteral("menu-stop-recording"))->setEnabled(recorder.phase() == RecordingPhase::recording);
    m_recordingDivider->setVisible(running);
    const bool canStart = !active && m_state.isAuthenticated() && recorder.canRecord();
    action(QStringLiteral("menu-new-recording"))->setEnabled(canStart);
    action(QStringLiteral("menu-import-audio"))->setEnabled(!active && m_state.isAuthenticated());
    action(QStringLiteral("menu-settings"))->setEnabled(!active);
    action(QStringLiteral("menu-check-for-updates"))->setEnabled(!active);
}

void WindowFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Q_EMIT shown();
}

void WindowFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refreshMenus();
}

} // namespace vell
