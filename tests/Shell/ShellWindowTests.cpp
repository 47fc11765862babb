#include "Core/AppEvents.h"
#include "Core/AppVersionInfo.h"
#include "Core/ClipboardWriter.h"
#include "Core/SoftwareUpdater.h"
#include "Core/UpdatePolicy.h"
#include "Design/AppLanguagePicker.h"
#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Design/FolderNameSheet.h"
#include "Design/VellTabBar.h"
#include "Foundation/Defaults.h"
#include "Platform/PackageManagedUpdater.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Settings/SettingsDialogPresenter.h"
#include "Shell/AppCommands.h"
#include "Shell/AppearanceController.h"
#include "Shell/PresentationCoordinator.h"
#include "Shell/ShellFixture.h"
#include "Shell/SingleInstance.h"
#include "Shell/StorageFailureNotice.h"
#include "Shell/TrayController.h"
#include "Shell/TrayPanel.h"
#include "Shell/WindowFrame.h"
#include "support/FakeService.h"
#include "support/InterfaceLanguage.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocalServer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vell;
using namespace vell::test;

namespace {

class KeptClipboard final : public ClipboardWriter {
public:
    QString text;
    void setText(const QString& value) override { text = value; }
};

Recording recording(const char* id, std::optional<std::string> title)
{
    Recording r;
    r.id = id;
    r.title = std::move(title);
    return r;
}

// The menu item of that object name, as the window's menus hold it.
QAction* menuItem(const QMainWindow& window, const char* name)
{
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(name))
                return action;
        }
    }
    ADD_FAILURE() << "no menu item " << name;
    static QAction none;
    return &none;
}

} // namespace

class WindowTest : public ShellFixture {
protected:
    AppEvents events;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<WindowFrame> window;
    int quits = 0;

    void build()
    {
        commands = std::make_unique<AppCommands>(*state, events, *language);
        window = std::make_unique<WindowFrame>(*commands, *language);
        QObject::connect(commands.get(), &AppCommands::quitRequested, [this] { ++quits; });
    }
    QAction* item(const char* name) { return menuItem(*window, name); }
};

TEST_F(WindowTest, MenuItemsFollowTheRecorderAndTheSignIn)
{
    signedIn();
    build();
    struct Row {
        const char* when;
        bool pauseShown, pauseOn, stopOn, newOn, importOn, settingsOn;
    };
    auto check = [this](const Row& row) {
        SCOPED_TRACE(row.when);
        EXPECT_EQ(item("menu-pause-resume")->isVisible(), row.pauseShown);
        EXPECT_EQ(item("menu-stop-recording")->isVisible(), row.pauseShown);
        EXPECT_EQ(item("menu-pause-resume")->isEnabled(), row.pauseOn);
        EXPECT_EQ(item("menu-stop-recording")->isEnabled(), row.stopOn);
        EXPECT_EQ(item("menu-new-recording")->isEnabled(), row.newOn);
        EXPECT_EQ(item("menu-import-audio")->isEnabled(), row.importOn);
        EXPECT_EQ(item("menu-settings")->isEnabled(), row.settingsOn);
        EXPECT_EQ(item("menu-check-for-updates")->isEnabled(), row.settingsOn);
        EXPECT_TRUE(item("menu-view-all-recordings")->isEnabled());
    };
    check({ "idle, signed in", false, false, false, true, true, true });
    recorder->setPhase(RecordingPhase::preparing);
    check({ "preparing", true, false, false, false, false, false });
    recorder->setPhase(RecordingPhase::recording);
    check({ "recording", true, true, true, false, false, false });
    EXPECT_EQ(item("menu-pause-resume")->text(), QStringLiteral("Pause Recording"));
    recorder->setPaused(true);
    EXPECT_EQ(item("menu-pause-resume")->text(), QStringLiteral("Resume Recording"));
    item("menu-pause-resume")->trigger();
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("resume"));
    recorder->setPhase(RecordingPhase::finalizing);
    check({ "finalizing", true, false, false, false, false, false });
    recorder->setCurrentRecordingId(QStringLiteral("rec-9"));
    recorder->setPhase(RecordingPhase::recording);
    item("menu-stop-recording")->trigger();
    settle();
    check({ "after stop, context held", false, false, false, false, false, false });
    state->dismissCompletedRecording(QStringLiteral("rec-9"));
    check({ "context dismissed", false, false, false, true, true, true });

    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(item("menu-new-recording")->text(), QStringLiteral("Новая запись")) << "titles follow at once";
    language->setLanguage(SupportedLanguage::english);

    run(state->signOut());
    check({ "signed out", false, false, false, false, false, true });

    // Signed out, as during a recording, the check takes the settings' road:
    // at once when nothing records, else once the recording is over.
    QSignalSpy updateCheck(&events, &AppEvents::checkForUpdatesRequested);
    EXPECT_EQ(item("menu-check-for-updates")->text(), QStringLiteral("Check for Updates…"));
    item("menu-check-for-updates")->trigger();
    EXPECT_EQ(updateCheck.count(), 1);

    QSignalSpy navigate(&events, &AppEvents::navigateTo);
    item("menu-view-trash")->trigger();
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("trash"));
    item("menu-quit")->trigger();
    EXPECT_EQ(quits, 1);
}

namespace {

// An updater that checks when asked, and finds a scheduled update when the
// test says so, asking and telling the delegates as an updater does.
class FakeUpdater final : public SoftwareUpdater {
public:
    int starts = 0;
    int checks = 0;
    int resets = 0;
    int shown = 0;
    Delegates delegates;

    void start(Delegates given) override
    {
        ++starts;
        delegates = given;
    }
    void checkForUpdates() override { ++checks; }
    void resetUpdateCycle() override { ++resets; }

    void findScheduledUpdate()
    {
        RecordingAwareUpdateUserDriverDelegate& driver = *delegates.userDriver;
        const bool show = driver.shouldHandleShowingScheduledUpdate(false);
        driver.willHandleShowingUpdate(show);
        if (show)
            ++shown;
        driver.willFinishUpdateSession();
    }
};

} // namespace

class UpdatePolicyTest : public ShellFixture {
protected:
    AppEvents events;
    FakeUpdater updater;
    std::unique_ptr<UpdatePolicy> policy;

    void build()
    {
        if (!state)
            make();
        policy = std::make_unique<UpdatePolicy>(*state, *appSettings, events, updater);
        ASSERT_EQ(updater.starts, 1);
        ASSERT_TRUE(updater.delegates.updater && updater.delegates.userDriver);
    }
    bool deferred() { return policy->userDriverDelegate().hasDeferredUpdateCheck(); }
    // A recording that starts, stops and is dismissed, held at each step.
    void stopAndDismiss()
    {
        run(state->stopRecording());
        ASSERT_TRUE(state->completedRecordingContext()) << "stopped, still being saved";
        ASSERT_EQ(recorder->phase(), RecordingPhase::idle);
        EXPECT_TRUE(state->isRecordingActive());
        state->dismissCompletedRecording(QStringLiteral("rec-9"));
        EXPECT_FALSE(state->isRecordingActive());
    }
    void startRecording()
    {
        recorder->setCurrentRecordingId(QStringLiteral("rec-9"));
        recorder->setPhase(RecordingPhase::recording);
    }
};

TEST_F(UpdatePolicyTest, TheBetaChannelFollowsTheSettingAndEachChangeResetsTheCycleOnce)
{
    defaults->setValue(QStringLiteral("receiveBetaUpdates"), true);
    build();
    EXPECT_EQ(updater.resets, 0) << "the value found at launch resets nothing";
    EXPECT_EQ(updater.delegates.updater->allowedUpdateChannels(), QSet<QString> { QStringLiteral("beta") });
    appSettings->setReceiveBetaUpdates(false);
    EXPECT_EQ(updater.resets, 1);
    EXPECT_TRUE(updater.delegates.updater->allowedUpdateChannels().isEmpty());
    appSettings->setReceiveBetaUpdates(false);
    EXPECT_EQ(updater.resets, 1) << "no change, no reset";
    appSettings->setReceiveBetaUpdates(true);
    EXPECT_EQ(updater.resets, 2);
    // Read afresh at every question: a value written underneath counts at once.
    appSettings->reset(AppSettings::Key::receiveBetaUpdates);
    EXPECT_TRUE(updater.delegates.updater->allowedUpdateChannels().isEmpty()) << "absent reads as false";
}

TEST_F(UpdatePolicyTest, ACheckAskedForDuringARecordingRunsOnceWhenTheRecordingIsOver)
{
    signedIn();
    build();
    Q_EMIT events.checkForUpdatesRequested();
    EXPECT_EQ(updater.checks, 1) << "idle: at once";
    EXPECT_FALSE(deferred());

    startRecording();
    Q_EMIT events.checkForUpdatesRequested();
    Q_EMIT events.checkForUpdatesRequested();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_TRUE(deferred());
    recorder->setPhase(RecordingPhase::finalizing);
    EXPECT_EQ(updater.checks, 1);
    recorder->setPhase(RecordingPhase::recording);
    stopAndDismiss();
    EXPECT_EQ(updater.checks, 2) << "one check for both requests, after the save";
    EXPECT_FALSE(deferred()) << "cleared before the check";

    // A second recording that ends owes nothing.
    startRecording();
    stopAndDismiss();
    EXPECT_EQ(updater.checks, 2);
}

TEST_F(UpdatePolicyTest, AScheduledUpdateHeldBackDuringARecordingIsOfferedWhenItIsOver)
{
    signedIn();
    build();
    RecordingAwareUpdateUserDriverDelegate& driver = *updater.delegates.userDriver;
    EXPECT_TRUE(driver.supportsGentleScheduledUpdateReminders());
    updater.findScheduledUpdate();
    EXPECT_EQ(updater.shown, 1) << "nothing records: shown as usual";
    EXPECT_FALSE(deferred());

    startRecording();
    updater.findScheduledUpdate();
    EXPECT_EQ(updater.shown, 1) << "not during a recording";
    EXPECT_TRUE(deferred()) << "the session that ended meanwhile leaves the check owed";
    EXPECT_EQ(updater.checks, 0);
    stopAndDismiss();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_FALSE(deferred());

    // The user attending to an update clears what is owed.
    driver.willHandleShowingUpdate(false);
    EXPECT_TRUE(deferred());
    driver.didReceiveUserAttention();
    EXPECT_FALSE(deferred());
}

// On Linux the packages bring the updates: a check says so, and the
// delegates are never asked.
TEST_F(UpdatePolicyTest, TheLinuxUpdaterSaysUpdatesComeWithThePackages)
{
    make();
    PackageManagedUpdater packages(presenter);
    UpdatePolicy linuxPolicy(*state, *appSettings, events, packages);
    appSettings->setReceiveBetaUpdates(true);
    EXPECT_EQ(presenter.updateNotices, 0);
    linuxPolicy.checkForUpdates();
    settle();
    EXPECT_EQ(presenter.updateNotices, 1);
    Q_EMIT events.checkForUpdatesRequested();
    settle();
    EXPECT_EQ(presenter.updateNotices, 2);
}

// The first size fits the screen's free area less a window manager's frame,
// and the window takes it on whatever screen the test has.
TEST_F(WindowTest, TheFirstSizeFitsTheScreen)
{
    struct Case {
        QRect available;
        QSize expected;
    };
    const Case cases[] = {
        { QRect(0, 0, 1920, 1080), QSize(1200, 800) },
        { QRect(0, 0, 1216, 840), QSize(1200, 800) },
        { QRect(0, 0, 1024, 700), QSize(1008, 660) },
        { QRect(0, 28, 1366, 740), QSize(1200, 700) },
        { QRect(0, 0, 800, 600), QSize(784, 560) },
        { QRect(), QSize(1200, 800) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrame::fittedSize(WindowFrame::kPreferredSize, c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
    make();
    build();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_EQ(window->size(), WindowFrame::fittedSize(WindowFrame::kPreferredSize, available));
    EXPECT_LE(window->height() + WindowFrame::kFrameAllowance.height(), available.height());
}

TEST(PresentationTest, OnlyAWindowInTheTopBandIsCentred)
{
    const QRect screen(0, 24, 1280, 776);
    EXPECT_TRUE(PresentationCoordinator::reachesTopBand(QRect(100, 0, 800, 600), screen));
    EXPECT_TRUE(PresentationCoordinator::reachesTopBand(QRect(100, 24, 800, 600), screen));
    EXPECT_TRUE(PresentationCoordinator::reachesTopBand(QRect(100, 28, 800, 600), screen)) << "exactly 4 px";
    EXPECT_FALSE(PresentationCoordinator::reachesTopBand(QRect(100, 29, 800, 600), screen));
}

TEST_F(WindowTest, ClosingHidesWithATrayMinimisesWhenAskedAndQuitsWithout)
{
    make();
    build();
    bool tray = true;
    PresentationCoordinator coordinator(*appSettings, [&tray] { return tray; });
    coordinator.setMainWindow(window.get());
    window->show();
    coordinator.prepareMainWindow();
    EXPECT_TRUE(coordinator.didPlaceMainWindowThisLaunch());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(coordinator.activationPolicy(), PresentationCoordinator::ActivationPolicy::accessory);
    coordinator.showMainWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(coordinator.activationPolicy(), PresentationCoordinator::ActivationPolicy::regular);

    QSignalSpy closeQuits(&coordinator, &PresentationCoordinator::quitRequested);
    defaults->setValue(AppSettings::storedName(AppSettings::Key::keepInTaskBarWhenClosed), true);
    window->close();
    EXPECT_TRUE(window->isMinimized()) << "the setting keeps the window, out of the way";
    EXPECT_EQ(coordinator.activationPolicy(), PresentationCoordinator::ActivationPolicy::regular);
    EXPECT_EQ(closeQuits.count(), 0);

    // No tray host: nothing could bring a hidden or minimised window back.
    window->showNormal();
    tray = false;
    for (const bool keepSetting : { true, false }) {
        defaults->setValue(AppSettings::storedName(AppSettings::Key::keepInTaskBarWhenClosed), keepSetting);
        closeQuits.clear();
        window->close();
        EXPECT_EQ(closeQuits.count(), 1) << keepSetting;
        EXPECT_TRUE(window->isVisible()) << "the window stays until the quit goes ahead";
        EXPECT_FALSE(window->isMinimized());
    }
}

class PanelTest : public ShellFixture {
protected:
    KeptClipboard clipboard;
    AppEvents events;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<TrayPanel> panel;
    int opened = 0;
    void build()
    {
        commands = std::make_unique<AppCommands>(*state, events, *language);
        panel = std::make_unique<TrayPanel>(*commands, *state, *language, &dictation, &history, clipboard, clock);
        QObject::connect(panel.get(), &TrayPanel::showMainWindowRequested, [this] { ++opened; });
        QObject::connect(commands.get(), &AppCommands::showMainWindowRequested, [this] { ++opened; });
    }
    QPushButton* row(const char* name) { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); }
    bool shown(const char* name)
    {
        QWidget* widget = panel->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(panel.get());
    }
    // The text of a command row's part ("title", "key").
    QString rowPart(const char* rowName, const char* part)
    {
        auto* label = row(rowName)->findChild<QLabel*>(
            QStringLiteral("%1-%2").arg(QString::fromLatin1(rowName), QString::fromLatin1(part)));
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString labelText(const char* name)
    {
        auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

// The panel's Quit quits at once, recording or not (the shell stops and
// saves the recording on the way out); the menu's Quit is the one that asks.
TEST_F(PanelTest, QuitAsksNothingEvenWhileRecording)
{
    signedIn();
    build();
    recorder->setCurrentRecordingId(QStringLiteral("rec-9"));
    recorder->setPhase(RecordingPhase::recording);
    panel->panelShown();
    settle();
    QSignalSpy asking(commands.get(), &AppCommands::quitRequested);
    QSignalSpy atOnce(commands.get(), &AppCommands::quitNowRequested);
    ASSERT_TRUE(row("tray-panel-quit"));
    row("tray-panel-quit")->click();
    EXPECT_EQ(atOnce.count(), 1);
    EXPECT_EQ(asking.count(), 0);
    commands->action(AppCommands::Command::quit)->trigger();
    EXPECT_EQ(asking.count(), 1);
    EXPECT_EQ(atOnce.count(), 1);
}

// Each command is one action: the menus hold it, and the panel's row or
// button for it chooses that same action, whichever places it stands in.
TEST_F(PanelTest, EachCommandIsOneActionInEveryPlace)
{
    signedIn();
    build();
    WindowFrame window(*commands, *language);
    using C = AppCommands::Command;
    std::set<QAction*> distinct;
    for (int c = 0; c < AppCommands::kCommandCount; ++c)
        distinct.insert(commands->action(C(c)));
    EXPECT_EQ(distinct.size(), std::size_t(AppCommands::kCommandCount));
    EXPECT_FALSE(distinct.count(nullptr));
    EXPECT_EQ(commands->findChildren<QAction*>().size(), AppCommands::kCommandCount) << "no action besides";

    const struct {
        C command;
        const char* menuItem;
        const char* panelEntry;
        // The panel shows the entry while the recorder is busy.
        bool whileRecording;
    } places[] = {
        { C::pauseResume, "menu-pause-resume", "tray-panel-pause-resume", true },
        { C::stopRecording, "menu-stop-recording", "tray-panel-stop", true },
        { C::importAudioFile, "menu-import-audio", "tray-panel-import", false },
        { C::newRecording, "menu-new-recording", "tray-panel-record", false },
        { C::settings, "menu-settings", nullptr, false },
        { C::checkForUpdates, "menu-check-for-updates", nullptr, false },
        { C::quit, "menu-quit", nullptr, false },
        { C::showAllRecordings, "menu-view-all-recordings", nullptr, false },
        { C::showSearch, "menu-view-search", nullptr, false },
        { C::showHistory, "menu-view-history", nullptr, false },
        { C::showDictionary, "menu-view-dictionary", nullptr, false },
        { C::showSettings, "menu-view-settings", "tray-panel-settings", false },
        { C::showTrash, "menu-view-trash", nullptr, false },
        { C::openApp, nullptr, "tray-panel-open-app", false },
        { C::quitNow, nullptr, "tray-panel-quit", false },
    };
    ASSERT_EQ(std::size(places), std::size_t(AppCommands::kCommandCount));
    for (const bool recording : { false, true }) {
        if (recording) {
            recorder->setCurrentRecordingId(QStringLiteral("r"));
            recorder->setPhase(RecordingPhase::recording);
        }
        for (const auto& place : places) {
            SCOPED_TRACE(place.menuItem ? place.menuItem : place.panelEntry);
            QAction* action = commands->action(place.command);
            if (place.menuItem && !recording) {
                EXPECT_EQ(menuItem(window, place.menuItem), action);
            }
            if (!place.panelEntry || place.whileRecording != recording)
                continue;
            auto* entry = panel->findChild<QAbstractButton*>(QString::fromLatin1(place.panelEntry));
            ASSERT_TRUE(entry);
            EXPECT_TRUE(entry->isVisibleTo(panel.get()));
            ASSERT_TRUE(entry->isEnabled());
            QSignalSpy chosen(action, &QAction::triggered);
            entry->click();
            EXPECT_EQ(chosen.count(), 1);
        }
    }
    settle();
    // The signed-out panel's two buttons are the same two commands.
    run(state->signOut());
    settle();
    for (const auto& [command, name] : { std::pair { C::openApp, "tray-panel-signed-out-open-app" },
             std::pair { C::quitNow, "tray-panel-signed-out-quit" } }) {
        QSignalSpy chosen(commands->action(command), &QAction::triggered);
        panel->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
        EXPECT_EQ(chosen.count(), 1) << name;
    }
}

// The panel's own wording rides on the shared action: the menu and the
// panel each show theirs, in either language.
TEST_F(PanelTest, TheMenuAndThePanelShowTheirOwnTitlesOfOneAction)
{
    signedIn();
    build();
    WindowFrame window(*commands, *language);
    panel->show();
    auto rowTitle = [this](const char* name) { return rowPart(name, "title"); };
    EXPECT_EQ(menuItem(window, "menu-new-recording")->text(), QStringLiteral("New Recording"));
    EXPECT_EQ(rowTitle("tray-panel-record"), QStringLiteral("Record"));
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(menuItem(window, "menu-new-recording")->text(), QStringLiteral("Новая запись"));
    EXPECT_EQ(rowTitle("tray-panel-record"), QStringLiteral("Записать"));
    language->setLanguage(SupportedLanguage::english);

    // While preparing, the menu's Stop keeps its title and the panel's row
    // shows the recorder's status with the hourglass, both disabled.
    recorder->setCurrentRecordingId(QStringLiteral("r"));
    recorder->setPhase(RecordingPhase::preparing);
    EXPECT_EQ(menuItem(window, "menu-stop-recording")->text(), QStringLiteral("Stop Recording"));
    EXPECT_EQ(rowTitle("tray-panel-stop"), recorder->statusTitle());
    EXPECT_EQ(AppCommands::panelSymbol(commands->action(AppCommands::Command::stopRecording)),
        QStringLiteral("hourglass.circle"));
    EXPECT_FALSE(row("tray-panel-stop")->isEnabled());
    EXPECT_FALSE(menuItem(window, "menu-stop-recording")->isEnabled());
}

// The panel's Stop fetches the recent recordings again once the recording
// is saved; the same command chosen in the menu leaves them to the panel's
// next opening.
TEST_F(PanelTest, OnlyTheStopChosenInThePanelFetchesTheRecentRecordings)
{
    signedIn();
    build();
    WindowFrame window(*commands, *language);
    panel->panelShown();
    settle();
    const int fetched = backend->count(QStringLiteral("list-recordings"));
    auto record = [this] {
        recorder->setCurrentRecordingId(QStringLiteral("r"));
        recorder->setPhase(RecordingPhase::recording);
    };
    record();
    menuItem(window, "menu-stop-recording")->trigger();
    settle();
    EXPECT_EQ(backend->count(QStringLiteral("list-recordings")), fetched);
    state->dismissCompletedRecording(QStringLiteral("r"));
    record();
    row("tray-panel-stop")->click();
    settle();
    EXPECT_EQ(backend->count(QStringLiteral("list-recordings")), fetched + 1);
}

// Import and Settings continue in the main window by one road from the menu
// and the panel: the window takes the action up when its content shows.
TEST_F(PanelTest, ImportAndSettingsWaitForTheMainWindowFromEitherPlace)
{
    signedIn();
    build();
    WindowFrame window(*commands, *language);
    const struct {
        const char* name;
        bool inMenu;
        MainWindowAction pending;
    } roads[] = {
        { "menu-import-audio", true, MainWindowAction::importAudioFile },
        { "tray-panel-import", false, MainWindowAction::importAudioFile },
        { "menu-view-settings", true, MainWindowAction::settings },
        { "tray-panel-settings", false, MainWindowAction::settings },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        state->setPendingMainWindowAction(std::nullopt);
        const int before = opened;
        if (road.inMenu)
            menuItem(window, road.name)->trigger();
        else
            panel->findChild<QAbstractButton*>(QString::fromLatin1(road.name))->click();
        EXPECT_EQ(state->pendingMainWindowAction(), road.pending);
        EXPECT_EQ(opened, before + 1);
    }
    // Signed out there is no content to take it up: the window only comes up.
    state->setPendingMainWindowAction(std::nullopt);
    run(state->signOut());
    menuItem(window, "menu-view-settings")->trigger();
    EXPECT_FALSE(state->pendingMainWindowAction());
}

// The footer's entries line up as a menu's do: each as wide as the panel,
// so a short word ("Quit") starts where the longer ones start.
TEST_F(PanelTest, FooterEntriesShareOneLeftEdge)
{
    signedIn();
    build();
    panel->panelShown();
    settle();
    panel->show();
    settle();
    std::vector<QPushButton*> entries;
    for (const char* name : { "tray-panel-open-app", "tray-panel-settings", "tray-panel-quit" }) {
        auto* entry = panel->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(entry) << name;
        entries.push_back(entry);
    }
    for (QPushButton* entry : entries) {
        EXPECT_EQ(entry->mapTo(panel.get(), QPoint()).x(), entries.front()->mapTo(panel.get(), QPoint()).x())
            << entry->objectName().toStdString();
        EXPECT_EQ(entry->width(), entries.front()->width()) << entry->objectName().toStdString();
        EXPECT_EQ(entry->property("vellRole").toString(), QStringLiteral("menu-entry"));
    }
    EXPECT_GE(entries.front()->width(), panel->width() * 9 / 10);
}

TEST_F(PanelTest, SignedOutShowsOnlyTheNoticeAndMakesNoRequest)
{
    make();
    build();
    panel->panelShown();
    settle();
    EXPECT_EQ(labelText("tray-panel-not-signed-in"), QStringLiteral("Not signed in"));
    EXPECT_EQ(backend->count(QStringLiteral("list-recordings")), 0);
    EXPECT_TRUE(shown("tray-panel-signed-out-open-app"));
    EXPECT_FALSE(shown("tray-panel-record"));
    EXPECT_FALSE(shown("tray-panel-recent-0"));
}

// The tray makes its panel when it is first opened, as a popup, in the state
// of that moment (a recording started before it), and opens the same panel
// after that.
TEST_F(PanelTest, TheTrayMakesItsPanelOnTheFirstOpening)
{
    signedIn();
    commands = std::make_unique<AppCommands>(*state, events, *language);
    backend->onListRecordings = [] { return std::vector<Recording> { recording("a", std::string("First")) }; };
    int made = 0;
    TrayController tray(
        *state,
        [&] {
            ++made;
            return new TrayPanel(*commands, *state, *language, &dictation, &history, clipboard, clock);
        },
        nullptr);
    recorder->setCurrentRecordingId(QStringLiteral("r"));
    recorder->setPhase(RecordingPhase::recording);
    settle();
    EXPECT_EQ(made, 0) << "a change before the first opening makes no panel";
    EXPECT_FALSE(tray.panel());

    tray.showPanel();
    settle();
    ASSERT_EQ(made, 1);
    TrayPanel* first = tray.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("tray-panel-stop"))->isVisibleTo(first));
    EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("tray-panel-record"))->isVisibleTo(first));
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("tray-panel-recent-0"))->isVisibleTo(first));

    first->hide();
    tray.showPanel();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(tray.panel(), first);
    first->hide();
}

TEST_F(PanelTest, RecentRecordingsHeaderAndTheCopiedDictation)
{
    signedIn();
    build();
    backend->onListRecordings = [] {
        return std::vector<Recording> { recording("a", std::string("Team <b>sync</b> & plan")),
            recording("b", std::nullopt), recording("c", std::string("Third")), recording("d", std::string("Fourth")) };
    };
    panel->panelShown();
    settle();
    EXPECT_EQ(
        backend->calls.filter(QStringLiteral("list-recordings")).value(0), QStringLiteral("list-recordings 0 3 0"));
    EXPECT_TRUE(shown("tray-panel-recent-2"));
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("tray-panel-recent-3")));
    auto* first = panel->findChild<QPushButton*>(QStringLiteral("tray-panel-recent-0"));
    ASSERT_TRUE(first);
    const auto labels = first->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    // The title shows as plain text, cut with "…" where the row is too narrow.
    auto* title = qobject_cast<ElidedLabel*>(labels.first());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->fullText(), QStringLiteral("Team <b>sync</b> & plan"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    auto* second = panel->findChild<QPushButton*>(QStringLiteral("tray-panel-recent-1"));
    EXPECT_EQ(
        qobject_cast<ElidedLabel*>(second->findChildren<QLabel*>().first())->fullText(), QStringLiteral("Untitled"));
    panel->show();
    second->click();
    EXPECT_EQ(state->selectedRecordingFromMenu(), QStringLiteral("b"));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(panel->isVisible()) << "a chosen entry closes the panel, as a menu does";

    backend->onListRecordings = []() -> std::vector<Recording> { throw APIError::httpError(500); };
    panel->panelShown();
    settle();
    EXPECT_EQ(labelText("tray-panel-no-recordings"), QStringLiteral("No recordings yet"));
    EXPECT_TRUE(shown("tray-panel-no-recordings"));
    EXPECT_FALSE(shown("tray-panel-recent-0"));

    EXPECT_EQ(labelText("tray-panel-status"), QStringLiteral("Ready"));
    recorder->setCurrentRecordingId(QStringLiteral("r"));
    recorder->setPhase(RecordingPhase::recording);
    recorder->setDuration(125.9);
    run(state->stopRecording());
    panel->showState();
    EXPECT_EQ(labelText("tray-panel-status"), QStringLiteral("Saving transcript"));
    EXPECT_EQ(labelText("tray-panel-duration"), QStringLiteral("02:05"));
    EXPECT_EQ(labelText("tray-panel-saving"), QStringLiteral("Saving Transcript"));
    EXPECT_TRUE(shown("tray-panel-saving"));
    EXPECT_FALSE(shown("tray-panel-record"));
    EXPECT_FALSE(shown("tray-panel-stop"));

    history.last
        = DictationStore::LastEntry { QStringLiteral("raw words"), std::nullopt, QDateTime::currentDateTime() };
    panel->showState();
    panel->findChild<QPushButton*>(QStringLiteral("tray-panel-last-dictation"))->click();
    EXPECT_EQ(clipboard.text, QStringLiteral("raw words"));
    EXPECT_TRUE(panel->lastDictationCopied());
    clock.advance(std::chrono::milliseconds(1499));
    EXPECT_TRUE(panel->lastDictationCopied());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(panel->lastDictationCopied());
}

// The panel's widgets are made once: a change, in the state, the sign-in or
// the language, updates them where they stand.
TEST_F(PanelTest, ChangesWaitWhileHiddenAndKeepEveryWidget)
{
    signedIn();
    build();
    backend->onListRecordings = [] { return std::vector<Recording> { recording("a", std::string("First")) }; };
    panel->panelShown();
    settle();
    panel->show();
    std::vector<std::pair<const char*, QPointer<QWidget>>> kept;
    for (const char* name : { "tray-panel-record", "tray-panel-stop", "tray-panel-recent-0", "tray-panel-status",
             "tray-panel-dictation-hint", "tray-panel-quit", "tray-panel-not-signed-in" }) {
        kept.emplace_back(name, panel->findChild<QWidget*>(QString::fromLatin1(name)));
        ASSERT_TRUE(kept.back().second) << name;
    }
    auto expectKept = [&](const char* when) {
        for (const auto& [name, widget] : kept)
            EXPECT_EQ(panel->findChild<QWidget*>(QString::fromLatin1(name)), widget.data()) << when << ": " << name;
    };
    const QString hint = labelText("tray-panel-dictation-hint");

    // Interim transcripts and streamed tokens change nothing the panel shows.
    for (int i = 0; i < 50; ++i)
        Q_EMIT dictation.changed();
    EXPECT_EQ(labelText("tray-panel-dictation-hint"), hint);

    // A recording starts: the header and controls change, the recent rows stay.
    recorder->setCurrentRecordingId(QStringLiteral("r"));
    recorder->setPhase(RecordingPhase::recording);
    EXPECT_EQ(labelText("tray-panel-status"), recorder->statusTitle());
    EXPECT_TRUE(shown("tray-panel-stop"));
    EXPECT_FALSE(shown("tray-panel-record"));
    EXPECT_TRUE(shown("tray-panel-recent-0"));
    expectKept("recording");

    // Hidden, a change is only noted; showing the panel applies it.
    panel->hide();
    const QString recordingTitle = recorder->statusTitle();
    recorder->setPhase(RecordingPhase::idle);
    recorder->setCurrentRecordingId(std::nullopt);
    EXPECT_TRUE(panel->isStale());
    EXPECT_EQ(labelText("tray-panel-status"), recordingTitle);
    panel->show();
    EXPECT_FALSE(panel->isStale());
    EXPECT_EQ(labelText("tray-panel-status"), QStringLiteral("Ready"));
    EXPECT_FALSE(shown("tray-panel-stop"));

    language->setLanguage(SupportedLanguage::russian);
    settle();
    EXPECT_EQ(
        qobject_cast<QLabel*>(row("tray-panel-record")->findChild<QLabel*>(QStringLiteral("tray-panel-record-title")))
            ->text(),
        QStringLiteral("Записать"));
    EXPECT_EQ(labelText("tray-panel-status"), QStringLiteral("Готово"));
    expectKept("Russian");
    language->setLanguage(SupportedLanguage::english);

    // With no recorder wired the Record row, and the menu's New Recording,
    // can still be chosen, and the start does nothing.
    recorder->setOperations(nullptr);
    panel->showState();
    EXPECT_TRUE(commands->action(AppCommands::Command::newRecording)->isEnabled());
    ASSERT_TRUE(row("tray-panel-record")->isEnabled());
    row("tray-panel-record")->click();
    settle();
    EXPECT_EQ(recorder->phase(), RecordingPhase::idle);

    run(state->signOut());
    settle();
    panel->show();
    EXPECT_TRUE(shown("tray-panel-not-signed-in"));
    EXPECT_FALSE(shown("tray-panel-record"));
    expectKept("signed out");
}

// A command's key, and a rule the menu and the panel share, are set in one
// place; both follow.
TEST_F(PanelTest, AKeyAndASharedRuleChangeInOnePlaceForTheMenuAndThePanel)
{
    signedIn();
    build();
    WindowFrame window(*commands, *language);
    panel->show();
    auto keyText = [this](const char* rowName) { return rowPart(rowName, "key"); };
    recorder->setCurrentRecordingId(QStringLiteral("r"));
    recorder->setPhase(RecordingPhase::recording);
    QAction* menuStop = menuItem(window, "menu-stop-recording");
    QAction* menuPause = menuItem(window, "menu-pause-resume");
    ASSERT_TRUE(menuStop->isEnabled() && row("tray-panel-stop")->isEnabled());
    ASSERT_TRUE(menuPause->isEnabled() && row("tray-panel-pause-resume")->isEnabled());

    commands->setRule(AppCommands::Rule::isRecording, [] { return false; });
    EXPECT_FALSE(menuStop->isEnabled());
    EXPECT_FALSE(row("tray-panel-stop")->isEnabled());
    commands->setRule(AppCommands::Rule::canPauseOrResume, [] { return false; });
    EXPECT_FALSE(menuPause->isEnabled());
    EXPECT_FALSE(row("tray-panel-pause-resume")->isEnabled());
    // The rule shows and hides them too: both places at once.
    commands->setRule(AppCommands::Rule::recorderBusy, [] { return false; });
    EXPECT_FALSE(menuStop->isVisible());
    EXPECT_FALSE(shown("tray-panel-stop"));

    commands->setRule(AppCommands::Rule::recorderBusy, [this] { return recorder->phase() != RecordingPhase::idle; });
    EXPECT_EQ(menuStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(keyText("tray-panel-stop"), QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText));
    EXPECT_EQ(keyText("tray-panel-pause-resume"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P).toString(QKeySequence::NativeText));
    commands->action(AppCommands::Command::stopRecording)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(menuStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(keyText("tray-panel-stop"), QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText));

    // Idle: the panel's Record and Import rows show the menu's keys.
    recorder->setPhase(RecordingPhase::idle);
    recorder->setCurrentRecordingId(std::nullopt);
    EXPECT_EQ(keyText("tray-panel-record"),
        menuItem(window, "menu-new-recording")->shortcut().toString(QKeySequence::NativeText));
    EXPECT_EQ(keyText("tray-panel-import"), QKeySequence(Qt::CTRL | Qt::Key_I).toString(QKeySequence::NativeText));
    const struct {
        const char* item;
        QKeySequence key;
    } keys[] = {
        { "menu-new-recording", QKeySequence(Qt::CTRL | Qt::Key_N) },
        { "menu-quit", QKeySequence(Qt::CTRL | Qt::Key_Q) },
        { "menu-view-search", QKeySequence(Qt::CTRL | Qt::Key_F) },
        { "menu-settings", QKeySequence(Qt::CTRL | Qt::Key_Comma) },
        { "menu-view-settings", QKeySequence(Qt::CTRL | Qt::Key_4) },
        { "menu-check-for-updates", QKeySequence() },
    };
    for (const auto& key : keys)
        EXPECT_EQ(menuItem(window, key.item)->shortcut(), key.key) << key.item;
    // Settings keeps its own key first, and answers the desktop's key for
    // preferences too where the desktop has one.
    const QList<QKeySequence> settingsKeys = menuItem(window, "menu-settings")->shortcuts();
    for (const QKeySequence& desktop : QKeySequence::keyBindings(QKeySequence::Preferences))
        EXPECT_TRUE(settingsKeys.contains(desktop)) << desktop.toString().toStdString();
}

// Every text of the panel is shown whole, in either language: its own texts
// wrap at words, a recording's title ends in "…".
TEST_F(PanelTest, NoTextIsCutInEitherLanguage)
{
    signedIn();
    // In the application's own look, whose paddings take their room.
    AppearanceController appearance(*appSettings);
    const auto restore = qScopeGuard([palette = QApplication::palette()] {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette);
    });
    appearance.apply();
    build();
    backend->onListRecordings = [] {
        return std::vector<Recording> { recording("a", std::string("Quarterly planning with the whole design team")) };
    };
    history.last = DictationStore::LastEntry { QStringLiteral("Send the budget to Anna before Friday"), std::nullopt,
        QDateTime::currentDateTime() };
    dictation.hotkey = QStringLiteral("right_command");
    auto expectWhole = [this](const char* when) {
        panel->layout()->activate();
        settle();
        EXPECT_EQ(panel->height(), panel->heightForWidth(panel->width())) << when;
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(panel.get()) || label->text().isEmpty())
                continue;
            // Only a recording's title may end in "…".
            if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
                if (!elided->parentWidget()->objectName().startsWith(QStringLiteral("tray-panel-recent-"))) {
                    EXPECT_EQ(elided->text(), elided->fullText()) << when;
                }
                continue;
            }
            const QString what = QString::fromLatin1(when) + QStringLiteral(": ") + label->objectName()
                + QStringLiteral(" ") + label->text();
            const QFontMetrics metrics(label->font());
            const int width = label->contentsRect().width();
            const QStringList pieces = label->wordWrap()
                ? label->text().split(QRegularExpression(QStringLiteral("\\s+")))
                : label->text().split(QLatin1Char('\n'));
            for (const QString& piece : pieces)
                EXPECT_LE(metrics.horizontalAdvance(piece), width) << what.toStdString();
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
            }
        }
        // A command row's key stands whole inside the row, clear of its title.
        for (QLabel* key : panel->findChildren<QLabel*>(QRegularExpression(QStringLiteral("-key$")))) {
            if (!key->isVisibleTo(panel.get()))
                continue;
            QWidget* row = key->parentWidget();
            auto* title = row->findChild<QLabel*>(row->objectName() + QStringLiteral("-title"));
            ASSERT_TRUE(title) << when;
            EXPECT_FALSE(key->geometry().intersects(title->geometry())) << when << ": " << title->text().toStdString();
            EXPECT_TRUE(row->rect().contains(key->geometry())) << when << ": " << key->text().toStdString();
            EXPECT_LE(QFontMetrics(key->font()).horizontalAdvance(key->text()), key->contentsRect().width()) << when;
        }
        // A push button narrower than its words cuts them.
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(panel.get()) && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << when << ": " << button->text().toStdString();
            }
        }
    };
    for (const auto chosen : { SupportedLanguage::english, SupportedLanguage::russian }) {
        language->setLanguage(chosen);
        panel->panelShown();
        settle();
        panel->show();
        expectWhole("idle");
        // Every state of the recorder, each with its own row titles beside the keys.
        recorder->setCurrentRecordingId(QStringLiteral("r"));
        recorder->setPhase(RecordingPhase::preparing);
        expectWhole("preparing");
        recorder->setPhase(RecordingPhase::recording);
        recorder->setDuration(3725.0);
        expectWhole("recording");
        recorder->setPaused(true);
        ASSERT_EQ(rowPart("tray-panel-pause-resume", "title"),
            chosen == SupportedLanguage::russian ? QStringLiteral("Продолжить запись")
                                                 : QStringLiteral("Resume Recording"));
        expectWhole("paused");
        recorder->setPaused(false);
        run(state->stopRecording());
        ASSERT_TRUE(shown("tray-panel-saving"));
        expectWhole("saving");
        state->dismissCompletedRecording(QStringLiteral("r"));
        recorder->setPhase(RecordingPhase::idle);
        recorder->setCurrentRecordingId(std::nullopt);
        expectWhole("idle again");
    }
    EXPECT_EQ(labelText("tray-panel-dictation-hint"), QStringLiteral("Зажми Super справа, чтобы диктовать"));
    run(state->signOut());
    for (const auto chosen : { SupportedLanguage::russian, SupportedLanguage::english }) {
        language->setLanguage(chosen);
        panel->show();
        expectWhole("signed out");
    }
}

TEST_F(PanelTest, LastDictationShowsItsTimeAndAtMostTwoLines)
{
    signedIn();
    build();
    const QDateTime when(QDate(2025, 1, 31), QTime(9, 30));
    const QString words = QStringLiteral("one two three four five six seven eight nine ten ").repeated(8).trimmed();
    history.last = DictationStore::LastEntry { QStringLiteral("raw"), words, when };
    panel->showState();
    auto* text = panel->findChild<QLabel*>(QStringLiteral("tray-panel-last-dictation-text"));
    ASSERT_TRUE(text);
    const QStringList lines = text->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), TrayPanel::kLastDictationLines);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    const QFontMetrics metrics(text->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), TrayPanel::kLastDictationTextWidth) << line.toStdString();
    EXPECT_TRUE(words.startsWith(lines.first()));
    EXPECT_EQ(labelText("tray-panel-last-dictation-time"),
        design::formatDate(when, design::DateStyle::medium, design::DateStyle::shortStyle, language->current()));

    // A short text stands as written, on its lines.
    EXPECT_EQ(ElidedLabel::elidedLines(QStringLiteral("short"), text->font(), 196, 2), QStringLiteral("short"));
    EXPECT_EQ(ElidedLabel::elidedLines(QStringLiteral("a\nb"), text->font(), 196, 2), QStringLiteral("a\nb"));
    EXPECT_EQ(ElidedLabel::elidedLines(QStringLiteral("a\nb\nc"), text->font(), 196, 2), QStringLiteral("a\nb c"));
}

TEST_F(PanelTest, DictationHint)
{
    make();
    build();
    dictation.hotkey = QStringLiteral("unknown");
    EXPECT_EQ(panel->dictationHintText(), QStringLiteral("Hold Super (Right) to dictate"));
    dictation.hotkey = QStringLiteral("fn");
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(panel->dictationHintText(), QStringLiteral("Зажми Fn, чтобы диктовать"));
    dictation.enabled = false;
    EXPECT_EQ(panel->dictationHintText(), QStringLiteral("Диктовка выключена"));
}

TEST(SingleInstanceTest, ASecondLaunchHandsOverItsLinkAndTheFirstDropsOthers)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    // A socket left by an instance that ended is replaced.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(folder + QStringLiteral("/instance.sock")));
        stale.close();
    }
    QFile(folder + QStringLiteral("/instance.sock")).open(QIODevice::WriteOnly);
    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    // The folder and the socket in it are their owner's alone.
    for (const QString& path : { folder, first.socketPath() }) {
        const auto permissions = QFileInfo(path).permissions();
        EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            << path.toStdString();
        EXPECT_FALSE(permissions
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther))
            << path.toStdString();
    }

    QSignalSpy urls(&first, &SingleInstance::urlsReceived);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    SingleInstance second(folder);
    EXPECT_EQ(second.start({ QStringLiteral("VELLDESK://auth/verify?token=t"), QStringLiteral("https://evil.example"),
                  QStringLiteral("velldesk://auth/verify?token=t\nopen velldesk://x") }),
        SingleInstance::Role::forwarded);
    ASSERT_TRUE(urls.wait(3000));
    const auto received = urls.at(0).at(0).toStringList();
    // Handed over as written: the sign-in check sees the upper-case scheme.
    EXPECT_EQ(received, QStringList { QStringLiteral("VELLDESK://auth/verify?token=t") });

    SingleInstance third(folder);
    EXPECT_EQ(third.start({ QStringLiteral("https://evil.example") }), SingleInstance::Role::forwarded);
    ASSERT_TRUE(reopen.wait(3000)) << "nothing acceptable: a reopen";

    first.stop();
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
}

// What cannot be saved, and where, reaches the user once per folder.
TEST(StorageFailureNoticeTest, EachFolderIsToldOnceWithWhatItCannotKeep)
{
    StorageFailures::shared().reset();
    QStringList shown;
    StorageFailureNotice notice([&](const QString& title, const QString& body) { shown << title + u'|' + body; });
    const QString data = QDir::homePath() + QStringLiteral("/.local/share/VellDesk");
    StorageFailures::report(StorageFailures::Data::dictations, data);
    StorageFailures::report(StorageFailures::Data::signIn, data + QStringLiteral("/"));
    StorageFailures::report(StorageFailures::Data::settings, QStringLiteral("/etc/velldesk"));
    FakeService::waitUntil([] { return false; }, 50);
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("VellDesk cannot save your data|Dictations cannot be saved in "
                                      "~/.local/share/VellDesk: they are kept only until VellDesk quits. Check "
                                      "that the folder can be written."),
            QStringLiteral("VellDesk cannot save your data|Settings cannot be saved in /etc/velldesk: changes last "
                           "until VellDesk quits. Check that the folder can be written.") }));

    // A settings file that did not read: one short sentence, once, in
    // either language.
    shown.clear();
    const QString kept = QDir::homePath() + QStringLiteral("/.config/VellDesk/VellDesk.conf.unreadable-1");
    StorageFailures::reportSetAside(StorageFailures::Data::settings, kept);
    StorageFailures::reportSetAside(StorageFailures::Data::settings, kept);
    FakeService::waitUntil([&] { return !shown.isEmpty(); });
    FakeService::waitUntil([] { return false; }, 50);
    EXPECT_EQ(shown,
        QStringList { QStringLiteral("VellDesk settings were reset|Your settings could not be read, so VellDesk "
                                     "started with the defaults; the damaged file is kept as "
                                     "~/.config/VellDesk/VellDesk.conf.unreadable-1.") });
    {
        test::InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(StorageFailureNotice::setAsideTitle(), QStringLiteral("Настройки VellDesk сброшены"));
        EXPECT_EQ(StorageFailureNotice::setAsideSentence(StorageFailures::Data::settings, QStringLiteral("/x")),
            QStringLiteral("Настройки не удалось прочитать, поэтому VellDesk запущен с настройками по умолчанию; "
                           "повреждённый файл сохранён как /x."));
    }
    StorageFailures::shared().reset();
}

// A Russian user's damaged settings file: the reset keeps the interface
// language the file still shows, so the notice of it is in Russian, as is
// everything after it.
TEST(StorageFailureNoticeTest, TheResetNoticeIsInTheLanguageTheDamagedFileKept)
{
    StorageFailures::shared().reset();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("VellDesk.conf"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[General]\nappearance=dark\nvellUserLanguage=ru\n%%% this line holds no key\n");
    }
    QStringList shown;
    StorageFailureNotice notice([&](const QString& title, const QString& body) { shown << title << body; });
    const QLocale locale;
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(locale);
        LanguageManager::shared().installInApplication();
    });
    {
        Defaults defaults(file, { QStringLiteral("velldesk") });
        // The start of a build for the global region, as the application's.
        LanguageManager language(defaults, QStringLiteral("global"));
        language.installInApplication();
        ASSERT_TRUE(FakeService::waitUntil([&] { return !shown.isEmpty(); }));
        EXPECT_EQ(language.current().value(), SupportedLanguage::russian);
    }
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), QStringLiteral("Настройки VellDesk сброшены"));
    EXPECT_TRUE(shown.at(1).startsWith(QStringLiteral("Настройки не удалось прочитать"))) << shown.at(1).toStdString();
    StorageFailures::shared().reset();
}

// With neither the runtime nor the temporary folder there, the instance's
// folder is a private one in the user's cache, never one at the root.
TEST(SingleInstanceTest, WithoutARuntimeOrTemporaryFolderThePrivateFallbackIsTheUsersOwn)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString rootFolder = QStringLiteral("/runtime-") + qEnvironmentVariable("USER", QStringLiteral("root"));
    const bool rootFolderWasThere = QFileInfo::exists(rootFolder);
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name : { "XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME" })
        saved.emplace_back(name, qgetenv(name));
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        if (!rootFolderWasThere)
            QDir().rmdir(rootFolder);
    });
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("no-runtime")).toLocal8Bit());
    qputenv("TMPDIR", dir.filePath(QStringLiteral("no-tmp")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());

    const QString folder = SingleInstance::defaultFolder();
    EXPECT_EQ(folder, cache + QStringLiteral("/VellDesk/runtime"));
    SingleInstance instance;
    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_TRUE(QFileInfo::exists(instance.socketPath()));
    instance.stop();
    if (!rootFolderWasThere) {
        EXPECT_FALSE(QFileInfo::exists(rootFolder));
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/VellDesk")));

    // A runtime folder that is there is used as before.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::defaultFolder(), dir.path() + QStringLiteral("/VellDesk"));
}

namespace {

// The environment of one test: restored at its end.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<const char*, QString>> values)
    {
        // A null value unsets the variable.
        for (const auto& [name, value] : values) {
            m_saved.emplace_back(name, qgetenv(name));
            value.isNull() ? qunsetenv(name) : qputenv(name, QFile::encodeName(value));
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

mode_t folderMode(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Makes `folder` (mode 0777) as the other user, in a child process that
// drops to that uid. False when this process cannot switch uid (only root
// can), and the test then skips.
bool makeFolderAsAnotherUser(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        if (!test::becomeOtherUser())
            ::_exit(77);
        if (::mkdir(path.constData(), 0777) != 0 || ::chmod(path.constData(), 0777) != 0)
            ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return false;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user could not make " << path.constData();
    struct stat info { };
    return ::lstat(path.constData(), &info) == 0 && info.st_uid == test::kOtherUser;
}

} // namespace

// Another local user (a second uid) gets in first: a world-writable runtime
// folder is not the instance's, and an instance folder of that user's there
// is refused and the private fallback used, so every launch of this user
// still reaches the one instance, and only that one holds the lock (and so
// the dictation key). Skips where this process cannot switch uid (not root).
TEST(SingleInstanceTest, AnotherUserFirstInTheRuntimeFolderNeverMakesASecondInstance)
{
    // In /tmp: the other user must reach the runtime folder to get in.
    QTemporaryDir dir(QStringLiteral("/tmp/velldesk-other-user-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    const QString theirs = runtime + QStringLiteral("/VellDesk");
    if (!makeFolderAsAnotherUser(theirs))
        GTEST_SKIP() << "cannot act as a second uid (needs root to switch to uid " << test::kOtherUser << ")";
    ScopedEnvironment environment(
        { { "XDG_RUNTIME_DIR", runtime }, { "XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")) } });
    const QString fallback = SingleInstance::fallbackFolder();
    EXPECT_EQ(fallback, dir.filePath(QStringLiteral("cache/VellDesk/runtime")));

    // World-writable: not the instance's place.
    EXPECT_EQ(SingleInstance::defaultFolder(), fallback);
    SingleInstance first(SingleInstance::defaultFolder(), fallback);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    EXPECT_TRUE(first.holdsLock());
    EXPECT_EQ(folderMode(fallback), 0700U);
    QSignalSpy urls(&first, &SingleInstance::urlsReceived);

    // The runtime folder closed up, the other user's instance folder still
    // in it: refused, and the launch finds the instance in the fallback.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    EXPECT_EQ(SingleInstance::defaultFolder(), theirs);
    {
        test::LogCapture logs;
        SingleInstance second(SingleInstance::defaultFolder(), fallback);
        EXPECT_EQ(second.start({ QStringLiteral("velldesk://auth/verify?token=t") }), SingleInstance::Role::forwarded);
        EXPECT_FALSE(second.holdsLock());
        ASSERT_TRUE(urls.wait(3000));
    }
    first.stop();

    // With nobody running, the launch starts the instance in the fallback.
    SingleInstance third(theirs, fallback);
    test::LogCapture logs;
    ASSERT_EQ(third.start({}), SingleInstance::Role::primary);
    EXPECT_EQ(third.folder(), fallback);
    EXPECT_TRUE(third.holdsLock());
    EXPECT_TRUE(logs.contains(u"not private to this user; using the one in the cache"));
    EXPECT_TRUE(QFileInfo::exists(fallback + QStringLiteral("/instance.sock")));
    EXPECT_FALSE(QFileInfo::exists(theirs + QStringLiteral("/instance.sock")));
    // With no fallback to go to, the launch runs alone and holds no lock:
    // its dictation key is left to the instance that does.
    SingleInstance lone(theirs);
    EXPECT_EQ(lone.start({}), SingleInstance::Role::failed);
    EXPECT_FALSE(lone.holdsLock());
    EXPECT_FALSE(lone.isListening());
}

// Launch messages from another user are refused without a log line each:
// the first is said, then the count at each tenfold. Skips where this
// process cannot switch uid (not root).
TEST(SingleInstanceTest, AFloodOfLaunchesFromAnotherUserIsLoggedAsACount)
{
    QTemporaryDir dir(QStringLiteral("/tmp/velldesk-other-user-XXXXXX"));
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    SingleInstance instance(folder);
    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy reopen(&instance, &SingleInstance::reopenRequested);
    // Opened up, so that the other user reaches the socket at all.
    for (const QString& path : { dir.path(), folder, instance.socketPath() })
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(instance.socketPath());
    constexpr int kAttempts = 25;
    test::LogCapture logs;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        if (!test::becomeOtherUser())
            ::_exit(77);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        for (int i = 0; i < kAttempts; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(1);
            [[maybe_unused]] const auto written = ::write(fd, "reopen\n", 7);
            char byte = 0;
            // Until the instance cuts it.
            [[maybe_unused]] const auto read = ::read(fd, &byte, 1);
            ::close(fd);
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(FakeService::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot act as a second uid (needs root to switch to uid " << test::kOtherUser << ")";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket";
    QCoreApplication::processEvents();
    EXPECT_EQ(reopen.count(), 0);
    QStringList refusals;
    for (const auto& entry : logs.entries())
        if (entry.message.contains(u"from another user"))
            refusals << entry.message;
    EXPECT_EQ(refusals,
        (QStringList { QStringLiteral("[AppLifecycle] Refused a launch message from another user"),
            QStringLiteral("[AppLifecycle] Refused 10 launch messages from another user so far") }));
}

// An instance folder that is not this user's own 0700 folder is refused as
// another user's is: a link (even to a private folder), or one left open.
TEST(SingleInstanceTest, AnInstanceFolderThatIsALinkOrOpenIsRefusedForTheFallback)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    for (const QString& folder : { runtime, elsewhere }) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    ScopedEnvironment environment(
        { { "XDG_RUNTIME_DIR", runtime }, { "XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")) } });
    const QString instanceFolder = runtime + QStringLiteral("/VellDesk");
    const QString fallback = SingleInstance::fallbackFolder();
    const std::function<void()> kinds[] = {
        [&] {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(instanceFolder).constData()), 0);
        },
        [&] {
            ASSERT_TRUE(QDir().mkpath(instanceFolder));
            ASSERT_EQ(::chmod(QFile::encodeName(instanceFolder).constData(), 0755), 0);
        },
    };
    for (const auto& make : kinds) {
        make();
        SingleInstance instance(SingleInstance::defaultFolder(), fallback);
        ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
        EXPECT_EQ(instance.folder(), fallback);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        EXPECT_EQ(folderMode(instanceFolder) & 0777, QFileInfo(instanceFolder).isSymLink() ? 0777U : 0755U);
        instance.stop();
        QFile::remove(instanceFolder);
        QDir(instanceFolder).removeRecursively();
    }
}

// A runtime folder missing at start: the instance lives in the fallback and
// never makes the runtime folder; one that appears later (the toolkit and
// the sound server make it) does not make a second instance there.
TEST(SingleInstanceTest, AMissingRuntimeFolderMeansTheFallbackForEveryLaunch)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ScopedEnvironment environment(
        { { "XDG_RUNTIME_DIR", runtime }, { "XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")) } });
    const QString fallback = SingleInstance::fallbackFolder();
    // A launch that names the runtime's instance folder all the same.
    {
        SingleInstance named(runtime + QStringLiteral("/VellDesk"), fallback);
        ASSERT_EQ(named.start({}), SingleInstance::Role::primary);
        EXPECT_EQ(named.folder(), fallback);
        EXPECT_FALSE(QFileInfo::exists(runtime));
    }
    const QString chosen = SingleInstance::defaultFolder();
    EXPECT_EQ(chosen, fallback);
    SingleInstance first(chosen, fallback);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    EXPECT_FALSE(QFileInfo::exists(runtime));
    QSignalSpy urls(&first, &SingleInstance::urlsReceived);
    QSignalSpy commands(&first, &SingleInstance::dictationCommandReceived);

    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    EXPECT_EQ(SingleInstance::defaultFolder(), runtime + QStringLiteral("/VellDesk"));
    SingleInstance second(SingleInstance::defaultFolder(), fallback);
    EXPECT_EQ(second.start({ QStringLiteral("velldesk://auth/verify?token=t") }), SingleInstance::Role::forwarded);
    EXPECT_FALSE(second.holdsLock());
    ASSERT_TRUE(urls.wait(3000));
    SingleInstance command(SingleInstance::defaultFolder(), fallback);
    EXPECT_TRUE(command.sendDictationCommand(QStringLiteral("press")));
    ASSERT_TRUE(commands.wait(3000));

    // Even while the instance in the fallback does not answer, its lock
    // keeps a launch from starting another in the runtime folder.
    first.stop();
    const int lock = ::open(QFile::encodeName(fallback + QStringLiteral("/instance.lock")).constData(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    SingleInstance third(SingleInstance::defaultFolder(), fallback);
    EXPECT_EQ(third.start({}), SingleInstance::Role::busy);
    EXPECT_FALSE(third.holdsLock());
    ::close(lock);
    SingleInstance fourth(SingleInstance::defaultFolder(), fallback);
    EXPECT_EQ(fourth.start({}), SingleInstance::Role::primary);
    EXPECT_EQ(fourth.folder(), runtime + QStringLiteral("/VellDesk"));
}

// One instance per profile whatever the launch's environment. With the
// instance running in a private runtime folder, a launch without
// XDG_RUNTIME_DIR (from ssh, cron, env -i) and one after that folder was
// opened to everyone look only in the fallback: they find the profile's lock
// held and end, never running beside it. A relaunch, where the old instance
// lets go before the new one starts, takes over.
TEST(SingleInstanceTest, ALaunchInAnotherEnvironmentNeverRunsBesideTheProfilesInstance)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ScopedEnvironment environment(
        { { "XDG_RUNTIME_DIR", runtime }, { "XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")) } });
    const QString profileLock = dir.filePath(QStringLiteral("config/VellDesk/instance.lock"));
    const auto launch = [&] {
        return std::make_unique<SingleInstance>(
            SingleInstance::defaultFolder(), SingleInstance::fallbackFolder(), profileLock);
    };
    auto first = launch();
    ASSERT_EQ(first->start({}), SingleInstance::Role::primary);
    EXPECT_EQ(first->folder(), runtime + QStringLiteral("/VellDesk"));
    EXPECT_EQ(folderMode(QFileInfo(profileLock).path()), 0700U);
    QSignalSpy urls(first.get(), &SingleInstance::urlsReceived);
    QSignalSpy reopen(first.get(), &SingleInstance::reopenRequested);

    const std::function<void()> differences[] = {
        [] { qunsetenv("XDG_RUNTIME_DIR"); },
        [&] { ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0); },
    };
    for (const auto& differ : differences) {
        differ();
        ASSERT_EQ(SingleInstance::defaultFolder(), SingleInstance::fallbackFolder());
        test::LogCapture logs;
        auto second = launch();
        EXPECT_EQ(second->start({ QStringLiteral("velldesk://auth/verify?token=t") }), SingleInstance::Role::busy);
        EXPECT_FALSE(second->holdsLock());
        EXPECT_FALSE(second->isListening());
        EXPECT_TRUE(logs.contains(u"cannot reach it"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    }
    EXPECT_TRUE(first->holdsLock());
    // Where the launch does reach it, it still hands over.
    auto third = launch();
    EXPECT_EQ(third->start({}), SingleInstance::Role::forwarded);
    ASSERT_TRUE(reopen.wait(3000));
    EXPECT_EQ(urls.count(), 0);

    // The relaunch: the old instance stops, the new one (here with no runtime
    // folder) becomes the instance, and the old one's next launch hands over.
    first->stop();
    qunsetenv("XDG_RUNTIME_DIR");
    auto relaunched = launch();
    EXPECT_EQ(relaunched->start({}), SingleInstance::Role::primary);
    EXPECT_TRUE(relaunched->holdsLock());
    first.reset();
    QSignalSpy handedOver(relaunched.get(), &SingleInstance::reopenRequested);
    EXPECT_EQ(launch()->start({}), SingleInstance::Role::forwarded);
    EXPECT_TRUE(handedOver.wait(3000));
}

// The compositor's key bindings: each command reaches the running instance
// in order, an unknown one is refused before it is sent, and with no
// instance running a command starts none.
TEST(SingleInstanceTest, DictationCommandsReachTheRunningInstanceInOrderAndNeverStartOne)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    SingleInstance nobody(folder);
    EXPECT_FALSE(nobody.sendDictationCommand(QStringLiteral("press")));
    EXPECT_FALSE(nobody.isListening());

    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy commands(&first, &SingleInstance::dictationCommandReceived);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    SingleInstance launch(folder);
    EXPECT_FALSE(launch.sendDictationCommand(QStringLiteral("press\nreopen")));
    EXPECT_FALSE(launch.sendDictationCommand(QStringLiteral("hold")));
    for (const char* command : { "press", "release", "toggle" }) {
        ASSERT_TRUE(launch.sendDictationCommand(QString::fromLatin1(command)));
        ASSERT_TRUE(commands.count() > 0 || commands.wait(3000)) << command;
        EXPECT_EQ(commands.takeFirst().at(0).toString(), QString::fromLatin1(command));
    }
    EXPECT_FALSE(launch.isListening());
    EXPECT_EQ(reopen.count(), 0) << "a command is no reopen of the window";
}

TEST(SingleInstanceTest, IdleConnectionsNeverKeepALaunchFromHandingOverItsLink)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy urls(&first, &SingleInstance::urlsReceived);

    // Descriptors for the crowd and little more: an instance that kept every
    // connection would run out before the crowd is in.
    rlimit previous {};
    ::getrlimit(RLIMIT_NOFILE, &previous);
    const auto open = static_cast<rlim_t>(QDir(QStringLiteral("/proc/self/fd")).count());
    rlimit tight = previous;
    tight.rlim_cur = open + 1000 + 150;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> crowd;
    const QByteArray path = QFile::encodeName(first.socketPath());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QElapsedTimer clock;
    clock.start();
    while (crowd.size() < 1000 && clock.elapsed() < 20000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            crowd.push_back(fd);
        } else {
            ::close(fd);
            QCoreApplication::processEvents(); // the backlog is full: let the instance accept
        }
        if (crowd.size() % 50 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(crowd.size(), 1000U);

    SingleInstance second(folder);
    EXPECT_EQ(second.start({ QStringLiteral("velldesk://auth/verify?token=t") }), SingleInstance::Role::forwarded);
    EXPECT_TRUE(urls.wait(3000));
    EXPECT_TRUE(QFileInfo::exists(first.socketPath()));
    for (const int fd : crowd)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &previous);
}

TEST(SingleInstanceTest, ALaunchNeverTakesOverFromALiveOwnerAndRefusesAnOversizedLink)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An owner that holds the lock but does not answer on its socket.
    {
        QLocalServer silent;
        ASSERT_TRUE(silent.listen(folder + QStringLiteral("/instance.sock")));
        silent.close();
    }
    QFile(folder + QStringLiteral("/instance.sock")).open(QIODevice::WriteOnly);
    const int lock = ::open(
        QFile::encodeName(folder + QStringLiteral("/instance.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    {
        test::LogCapture logs;
        SingleInstance second(folder);
        EXPECT_EQ(second.start({}), SingleInstance::Role::busy);
        EXPECT_FALSE(second.isListening());
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/instance.sock")));
        EXPECT_TRUE(logs.contains(u"does not answer"));
    }
    ::close(lock);

    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy urls(&first, &SingleInstance::urlsReceived);
    test::LogCapture logs;
    SingleInstance second(folder);
    const QString huge = QStringLiteral("velldesk://auth/verify?token=") + QString(70 * 1024, QLatin1Char('a'));
    EXPECT_EQ(second.start({ huge }), SingleInstance::Role::refused);
    EXPECT_TRUE(logs.contains(u"not handed over"));
    EXPECT_FALSE(urls.wait(300));
}

// An instance that has just taken the lock and listens a moment later (a
// relaunched process, or a launch just ahead of this one) is waited for:
// the launch hands its link over rather than telling the user that the
// running instance does not answer.
TEST(SingleInstanceTest, ALaunchWaitsForAnInstanceThatHoldsTheLockButListensAMomentLater)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int lock = ::open(
        QFile::encodeName(folder + QStringLiteral("/instance.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/instance.sock"));
    int said[2] = { -1, -1 };
    ASSERT_EQ(::pipe(said), 0);
    // The late instance: holds the lock it shares with this process, listens
    // 300 ms later and passes on what the launch sent.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        const timespec late { 0, 300'000'000 };
        ::nanosleep(&late, nullptr);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(server, 4) != 0)
            ::_exit(1);
        const int peer = ::accept(server, nullptr, nullptr);
        char message[256];
        const ssize_t size = peer < 0 ? -1 : ::read(peer, message, sizeof message);
        if (size > 0) {
            [[maybe_unused]] const auto written = ::write(said[1], message, std::size_t(size));
        }
        ::_exit(size > 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // The child's copy alone holds it now.
    ::close(lock);
    ::close(said[1]);
    SingleInstance launch(folder);
    const auto role = launch.start({ QStringLiteral("velldesk://auth/verify?token=t") });
    EXPECT_EQ(role, SingleInstance::Role::forwarded);
    EXPECT_FALSE(launch.holdsLock());
    if (role != SingleInstance::Role::forwarded)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    char message[256] = {};
    const ssize_t size = ::read(said[0], message, sizeof message - 1);
    ::close(said[0]);
    EXPECT_EQ(QByteArray(message, size > 0 ? int(size) : 0), "open velldesk://auth/verify?token=t\n");
}

// The tray icon is drawn for the panel it sits on: GNOME's bar is dark in
// either look, elsewhere the desktop's preference, else its palette; the
// idle glyph keeps 4.5:1 on panels of its scheme and its edge 3:1 on panels
// of the other, the recording badge is
// the same on both.
TEST(TrayIconTest, DrawnForThePanelsColourScheme)
{
    using S = ColorScheme;
    const struct {
        const char* desktop;
        std::optional<S> preference;
        S palette;
        S panel;
    } cases[] = {
        { "GNOME", S::light, S::light, S::dark },
        { "ubuntu:GNOME", std::nullopt, S::light, S::dark },
        { "KDE", S::light, S::dark, S::light },
        { "KDE", S::dark, S::light, S::dark },
        { "XFCE", std::nullopt, S::dark, S::dark },
        { "", std::nullopt, S::light, S::light },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayController::panelScheme(QString::fromLatin1(c.desktop), c.preference, c.palette), c.panel)
            << c.desktop;

    const auto luminance = [](const QColor& color) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The darkest light panel and the lightest dark panel of the desktops' stock looks.
    const std::pair<S, QColor> panels[]
        = { { S::light, QColor(0xDE, 0xE0, 0xE2) }, { S::dark, QColor(0x3B, 0x3F, 0x45) } };
    for (const auto& [scheme, background] : panels) {
        const QImage icon = TrayController::drawnIcon(QStringLiteral("velldesk-tray"), scheme).pixmap(22, 22).toImage();
        ASSERT_FALSE(icon.isNull());
        // The tallest bar's middle.
        const QColor glyph = icon.pixelColor(11, 11);
        EXPECT_EQ(glyph.alpha(), 255);
        EXPECT_GE(contrast(glyph, background), 4.5) << int(scheme);
        // On a panel of the other look (a dark panel the desktop calls
        // light), the glyph's edge reads: the gap beside the tallest bar.
        const QColor other = scheme == S::light ? QColor(0x1F, 0x1F, 0x1F) : QColor(0xF6, 0xF6, 0xF7);
        const QColor edge = icon.pixelColor(10, 11);
        EXPECT_EQ(edge.alpha(), 255);
        EXPECT_GE(contrast(edge, other), 3.0) << int(scheme);
    }
    const QImage onLight
        = TrayController::drawnIcon(QStringLiteral("velldesk-tray-recording"), S::light).pixmap(22, 22).toImage();
    const QImage onDark
        = TrayController::drawnIcon(QStringLiteral("velldesk-tray-recording"), S::dark).pixmap(22, 22).toImage();
    EXPECT_EQ(onLight, onDark);
    EXPECT_GT(onLight.pixelColor(3, 11).red(), 200) << "the recording badge stays red";
}

TEST(AppVersionInfoTest, ChecksInOrder)
{
    using Kind = AppVersionInfo::Error::Kind;
    const struct {
        std::optional<QVariantMap> info;
        std::optional<Kind> error;
    } cases[] = {
        { std::nullopt, Kind::missingInfoDictionary },
        { QVariantMap {}, Kind::missingMarketingVersion },
        { QVariantMap { { QStringLiteral("CFBundleShortVersionString"), 142 } }, Kind::missingMarketingVersion },
        { QVariantMap { { QStringLiteral("CFBundleShortVersionString"), QString() } }, Kind::missingMarketingVersion },
        { QVariantMap { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2") } },
            Kind::missingBuildNumber },
        { QVariantMap { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral(" 1.4.2 ") },
              { QStringLiteral("CFBundleVersion"), QStringLiteral("187") } },
            std::nullopt },
    };
    for (const auto& c : cases) {
        try {
            const AppVersionInfo info(c.info);
            EXPECT_FALSE(c.error);
            EXPECT_EQ(info.displayText(), QStringLiteral(" 1.4.2  (187)"));
            EXPECT_EQ(info.accessibleText(), QStringLiteral("Version  1.4.2 , build 187"));
        } catch (const AppVersionInfo::Error& error) {
            ASSERT_TRUE(c.error);
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
    EXPECT_NO_THROW(static_cast<void>(AppVersionInfo(AppVersionInfo::bundleInfoDictionary())));
    // Both numbers always show, even when they read the same.
    const AppVersionInfo first(QVariantMap { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0") },
        { QStringLiteral("CFBundleVersion"), QStringLiteral("1") } });
    EXPECT_EQ(first.displayText(), QStringLiteral("1.0 (1)"));
    const AppVersionInfo same(QVariantMap { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1") },
        { QStringLiteral("CFBundleVersion"), QStringLiteral("1") } });
    EXPECT_EQ(same.displayText(), QStringLiteral("1 (1)"));
    EXPECT_EQ(same.accessibleText(), QStringLiteral("Version 1, build 1"));
    // This build: its version and its number, the first build's unless set.
    const AppVersionInfo bundle(AppVersionInfo::bundleInfoDictionary());
    EXPECT_FALSE(bundle.buildNumber.isEmpty());
    EXPECT_EQ(bundle.displayText(), bundle.marketingVersion + " (" + bundle.buildNumber + ")");
}

TEST_F(WindowTest, DesignSystemChoicesAndTheDateCache)
{
    EXPECT_EQ(design::accentFromRawValue(QStringLiteral("rose")), AccentChoice::rose);
    EXPECT_FALSE(design::accentFromRawValue(QStringLiteral("Amber")));
    EXPECT_EQ(design::currentAccent(*appSettings), AccentChoice::amber);
    defaults->setValue(QStringLiteral("vellAccentChoice"), QStringLiteral("Amber"));
    EXPECT_EQ(design::currentAccent(*appSettings), AccentChoice::amber);
    EXPECT_FALSE(design::tint(AccentChoice::system, ColorScheme::light, QPalette()));
    defaults->setValue(QStringLiteral("vellAppearanceMode"), QStringLiteral("sepia"));
    EXPECT_EQ(design::currentAppearance(*appSettings), AppearanceMode::system);
    EXPECT_FALSE(design::colorScheme(AppearanceMode::system));
    EXPECT_EQ(design::escapeMnemonic(QStringLiteral("R&D")), QStringLiteral("R&&D"));
    EXPECT_EQ(VellTabBar::identifierFor(QStringLiteral("All Recordings")), QStringLiteral("tab-all-recordings"));

    const QDateTime date(QDate(2026, 3, 9), QTime(14, 5));
    const int before = design::formatterCacheSize();
    const QString en
        = design::formatDate(date, design::DateStyle::longStyle, design::DateStyle::none, SupportedLanguage::english);
    design::formatDate(date, design::DateStyle::longStyle, design::DateStyle::none, SupportedLanguage::english);
    const QString ru
        = design::formatDate(date, design::DateStyle::longStyle, design::DateStyle::none, SupportedLanguage::russian);
    EXPECT_EQ(design::formatterCacheSize(), before + 2);
    EXPECT_EQ(en, QStringLiteral("March 9, 2026"));
    EXPECT_TRUE(ru.contains(QStringLiteral("марта"))) << ru.toStdString();

    VellTabBar tabs({ { QStringLiteral("All Recordings"), 1 }, { QStringLiteral("Trash"), 2 } }, 1);
    QSignalSpy changed(&tabs, &VellTabBar::selectionChanged);
    tabs.findChild<QPushButton*>(QStringLiteral("tab-all-recordings"))->click();
    EXPECT_EQ(changed.count(), 0) << "the selected tab changes nothing";
    tabs.findChild<QPushButton*>(QStringLiteral("tab-trash"))->click();
    EXPECT_EQ(tabs.selection(), 2);
}

TEST_F(WindowTest, LanguagePickerShowsTheLanguageInEffectAndStoresAChoice)
{
    EXPECT_EQ(AppLanguagePicker::shownLanguage(SupportedLanguage::followSystem, QLocale(QStringLiteral("ru_RU"))),
        SupportedLanguage::russian);
    EXPECT_EQ(AppLanguagePicker::shownLanguage(SupportedLanguage::followSystem, QLocale(QStringLiteral("de_DE"))),
        SupportedLanguage::english);
    language->setLanguage(SupportedLanguage::followSystem);
    AppLanguagePicker picker(*language, { SupportedLanguage::english, SupportedLanguage::russian });
    QComboBox* combo = picker.findChild<QComboBox*>(QStringLiteral("settings-app-language-picker"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 2);
    Q_EMIT combo->activated(1);
    EXPECT_EQ(language->current(), SupportedLanguage::followSystem) << "the switch waits for the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(language->current(), SupportedLanguage::russian);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("vellUserLanguage")), QStringLiteral("ru"));
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(WindowTest, LanguagePickerRetitlesItselfWhenTheLanguageSwitchesEitherWay)
{
    language->setLanguage(SupportedLanguage::english);
    AppLanguagePicker picker(*language, { SupportedLanguage::english, SupportedLanguage::russian });
    const QLabel* label = picker.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("App language"));
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(label->text(), QStringLiteral("Язык приложения"));
    language->setLanguage(SupportedLanguage::english);
    EXPECT_EQ(label->text(), QStringLiteral("App language"));
}

// The delete-account question opens on Cancel and stays there: Return
// cancels at once, right after the application's look changes under it, and
// once everything that change left to do has run.
TEST_F(WindowTest, ReturnOnTheDeleteAccountQuestionKeepsTheAccountAtOnceAndAfterARestyle)
{
    AppearanceController appearance(*appSettings);
    const auto restore = qScopeGuard([palette = QApplication::palette()] {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette);
    });
    appearance.apply();
    QWidget host;
    host.resize(600, 400);
    host.show();
    QApplication::setActiveWindow(&host);
    SettingsDialogPresenter questions(&host);
    auto ask = [](SettingsDialogPresenter& asked, std::optional<bool>& answer) -> QCoro::Task<void> {
        answer = co_await asked.confirm(QStringLiteral("Delete your account?"), QStringLiteral("It cannot be undone."),
            QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    };
    enum class Moment { atOnce, rightAfterARestyle, afterARestyleSettled };
    int mode = 0;
    for (const Moment moment : { Moment::atOnce, Moment::rightAfterARestyle, Moment::afterARestyleSettled }) {
        SCOPED_TRACE(static_cast<int>(moment));
        std::optional<bool> answer;
        auto task = ask(questions, answer);
        auto* box = host.findChild<QMessageBox*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = host.findChild<QMessageBox*>()) && box->isVisible(); }));
        QApplication::setActiveWindow(box);
        if (moment != Moment::atOnce) {
            // The light and the dark look in turn, as the picker sets them.
            appSettings->setAppearanceMode(++mode % 2 ? AppearanceMode::dark : AppearanceMode::light);
            appearance.apply();
        }
        if (moment == Moment::afterARestyleSettled) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window manager hands the question the focus again.
            QApplication::setActiveWindow(&host);
            QApplication::setActiveWindow(box);
            QCoreApplication::processEvents();
            auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->text(), QStringLiteral("Cancel"));
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Questions and sheets are dialog windows with a close button alone, and a
// sheet has one size, its content's: no window manager offers to minimise or
// maximise them (openbox keeps maximise for any resizable dialog).
TEST_F(WindowTest, QuestionsAndSheetsOfferOnlyToClose)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    const auto onlyCloses = [](const QWidget& dialog) {
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << dialog.objectName().toStdString();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << dialog.objectName().toStdString();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << dialog.objectName().toStdString();
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << dialog.objectName().toStdString();
    };
    const auto oneSize = [](const QWidget& dialog) {
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << dialog.objectName().toStdString();
        EXPECT_EQ(dialog.size(), dialog.minimumSize()) << dialog.objectName().toStdString();
    };
    // A question.
    SettingsDialogPresenter questions(&host);
    std::optional<bool> answer;
    auto ask = [](SettingsDialogPresenter& asked, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await asked.confirm(QStringLiteral("Delete your account?"), QStringLiteral("It cannot be undone."),
            QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    };
    auto asking = ask(questions, answer);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = host.findChild<QMessageBox*>()) && box->isVisible(); }));
    onlyCloses(*box);
    oneSize(*box);
    box->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    // A sheet of its own, and one made of a layout.
    FolderNameSheet folder({ QStringLiteral("New Folder"), QStringLiteral("Folder name"), QStringLiteral("Create"),
                               QStringLiteral("Cancel"), QString() },
        false, &host);
    folder.open();
    QCoreApplication::processEvents();
    onlyCloses(folder);
    oneSize(folder);
    EXPECT_EQ(folder.width(), 720);
    folder.reject();
    RecordingDialogPresenter recording;
    std::optional<QString> name;
    auto naming = [](RecordingDialogPresenter& asked, QWidget* at, std::optional<QString>& out) -> QCoro::Task<void> {
        out = co_await asked.askSpeakerName(at, QStringLiteral("Anna"));
    }(recording, &host, name);
    QDialog* speaker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QDialog* dialog : host.findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->findChild<QLineEdit*>(QStringLiteral("rename-speaker-field")))
                speaker = dialog;
        return speaker != nullptr;
    }));
    QCoreApplication::processEvents();
    onlyCloses(*speaker);
    oneSize(*speaker);
    speaker->reject();
    QCoreApplication::processEvents();
}
