#include "App/ShellApplication.h"

#include "App/FontConfigurationWarmup.h"
#include "App/MainWindowComposition.h"
#include "App/MainWindowPageBuilders.h"
#include "App/X11SessionOpening.h"
#include "Audio/AudioEngineHost.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Backup/PendingRecordingSyncCoordinator.h"
#include "BuildInfo.h"
#include "Core/AppEvents.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/LocalDataWipe.h"
#include "Core/PermissionNotices.h"
#include "Core/ProcessEnvironment.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Core/ShellLog.h"
#include "Core/SoftwareUpdater.h"
#include "Core/UpdatePolicy.h"
#include "Design/WheelFocusGuard.h"
#include "Dictation/Engine/DesktopDictation.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Defaults.h"
#include "Foundation/DeferredPathSource.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/ProcessMemory.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/SessionStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/RecordingDetailDialogPresenter.h"
#include "Onboarding/OnboardingView.h"
#include "Platform/BackingStorePrefault.h"
#include "Platform/DesktopSession.h"
#include "Platform/DialogPresenter.h"
#include "Platform/LinuxPermissionProbe.h"
#include "Platform/LinuxPlatform.h"
#include "Platform/LogindActivity.h"
#include "Platform/PackageManagedUpdater.h"
#include "Platform/PortalColorScheme.h"
#include "Platform/ProcessRelauncher.h"
#include "Platform/PulseDeviceBackend.h"
#include "Platform/TrayHostWatcher.h"
#include "Platform/X11DesktopSession.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Settings/ServiceSectionsModel.h"
#include "Settings/SettingsView.h"
#include "Shell/AccountPanel.h"
#include "Shell/AppCommands.h"
#include "Shell/AppearanceController.h"
#include "Shell/ApplicationBusService.h"
#include "Shell/ClientShellBackend.h"
#include "Shell/PresentationCoordinator.h"
#include "Shell/SingleInstance.h"
#include "Shell/StorageFailureNotice.h"
#include "Shell/SyncedRecordingBackups.h"
#include "Shell/TrayController.h"
#include "Shell/TrayPanel.h"
#include "Shell/WindowFrame.h"
#include "UI/AccessibleIdentifiers.h"

#include <QApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <malloc.h>

namespace vell {

namespace {
// How long the shut-down waits for a running recording to be stopped and saved.
constexpr auto kTerminationBudget = std::chrono::seconds(5);
// The parts the first frame does not need start at the latest this long after
// show, when no frame came (a window hidden at once, a display that never
// exposes it).
constexpr auto kFirstFrameLatest = std::chrono::milliseconds(1000);
// How long after the first frame start-up has settled, and the memory it
// used for the while goes back to the system.
constexpr auto kStartupSettled = std::chrono::milliseconds(1000);

// Runs `then` once, on the event loop's turn after `window`'s first frame:
// Qt paints an exposed window while it handles the expose, so the turn after
// it comes once the frame is drawn and sent. Or after kFirstFrameLatest.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWindow* window, std::function<void()> then, QObject* parent)
        : QObject(parent)
        , m_window(window)
        , m_then(std::move(then))
    {
        if (m_window)
            m_window->installEventFilter(this);
        QTimer::singleShot(kFirstFrameLatest, this, &FirstFrameWatch::fire);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            QTimer::singleShot(0, this, &FirstFrameWatch::fire);
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    QPointer<QWindow> m_window;
    std::function<void()> m_then;
};
} // namespace

ShellApplication::ShellApplication(SingleInstance& instance, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_instance(instance)
{
    // What start-up stores before its first frame (the languages it derives,
    // the onboarding page it opens on) is derived the same way again at the
    // next start: written to the file once, after that frame.
    Defaults::standard().holdWrites();
    // Listening before the first store writes.
    m_storageNotice = std::make_unique<StorageFailureNotice>();
    m_appSettings = std::make_unique<AppSettings>(Defaults::standard());
    // The interface language, made before the platform's parts as it always was.
    LanguageManager::shared();
    WheelFocusGuard::install();
    makePlatformAndStores(arguments);
    makeDictation();
    makeStateAndRecorder(arguments);
    makeAppearance();
    makeWindow();
    connectApplicationEvents(arguments);
}

// The kit's Linux implementations, the stores and the dialogs.
void ShellApplication::makePlatformAndStores(const QStringList& arguments)
{
    AppSettings& appSettings = *m_appSettings;
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // UI tests read the window's identifiers over the accessibility bus.
    if (ProcessEnvironment::current(arguments).isOn(QStringLiteral("VELL_ENABLE_UI_TEST_MODE")))
        AccessibleIdentifiers::publishOnAccessibilityBus();

    // The kit's Linux implementations, made once by the platform factory and
    // handed down from here.
    LinuxPlatform platform = LinuxPlatform::create();
    // Nothing the audio server answers shows in the first frame: the client
    // library reads its configuration and connects once that frame is out.
    m_audio = platform.audio;
    m_audio->holdConnections();
    CrashReporting::install(platform.crashReporting);
    m_sessions = std::make_unique<SessionStore>(dataLocation, QStringLiteral("VellDesk"), platform.secrets);
    // Its source loads the network-information plugin: opened after the first frame.
    m_networkPathOpener = platform.networkPathOpener;
    m_networkMonitor = std::make_unique<NetworkMonitor>(std::move(platform.networkPath));

    CrashReporting::start(qEnvironmentVariable("VELL_CRASH_REPORTING_DSN"), false);
    m_network = new QNetworkAccessManager(this);
    m_events = new AppEvents(this);
    m_recorder = std::make_unique<RecorderState>();
    m_dictationFiles = std::make_unique<DictationFileWriter>();
    m_dictationHistory = std::make_unique<DictationHistoryStore>(*m_dictationFiles);
    m_dictionary = std::make_unique<DictationDictionaryStore>(*m_dictationFiles);
    m_dictationLanguages = std::make_unique<DictationLanguageStore>(appSettings);
    m_permissions = std::make_unique<LinuxPermissionProbe>(m_audio);
    m_presenter = std::make_unique<DialogPresenter>();
    m_relauncher = std::make_unique<ProcessRelauncher>();
    // The new process takes every road a launch finds the instance by: the
    // lock and the socket, and the name on the session bus.
    connect(m_relauncher.get(), &ProcessRelauncher::aboutToLaunch, this, [this] {
        m_instance.stop();
        m_busService.reset();
    });
    connect(m_relauncher.get(), &ProcessRelauncher::launched, this, [this] { quitNow(); });
    connect(m_relauncher.get(), &ProcessRelauncher::launchFailed, this, [this] { resumeAsInstance(); });
}

// The dictation engine and its stores.
void ShellApplication::makeDictation()
{
    AppSettings& appSettings = *m_appSettings;
    LanguageManager& language = LanguageManager::shared();
    // Dictation, on the shared microphone engine; what a running dictation holds is kept when the application quits.
    AudioEngineHost::installSharedBackend(m_audio);
    // The paste's X session was connected beside the toolkit's start.
    m_dictation = std::make_unique<DesktopDictation>(DesktopDictation::Parts {
        &appSettings, &language, m_permissions.get(), m_presenter.get(), X11SessionOpening::take() });
    m_dictation->manager().attachStores({ m_dictationHistory.get(), m_dictionary.get(), m_dictationLanguages.get() });
    // Two instances never both answer one hold: only the holder of the lock watches the key.
    if (!m_instance.holdsLock())
        m_dictation->leaveKeyToAnotherInstance();
    // The paste's session has just asked the display for the extensions the
    // probe checks: its answer stands for the probe's.
    m_permissions->setInputExtensionsFound(m_dictation->xInputFound());
    m_permissions->setNativeWaylandInput(m_dictation->reachesNativeWaylandWindows());
    // The settings rows show the key in force.
    connect(m_dictation.get(), &DesktopDictation::boundShortcutChanged, this,
        [this](const QString& shortcut) { m_permissions->setBoundShortcut(shortcut); });
    connect(m_dictation.get(), &DesktopDictation::compositorCommandHeard, this,
        [this] { m_permissions->noteCompositorCommand(); });
    // Logs the session and what dictation reaches in it.
    m_permissions->sessionCapabilities();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_dictation->manager().preserveForQuit(); });
}

// The recording backups, the central state, the updates and the recorder.
void ShellApplication::makeStateAndRecorder(const QStringList& arguments)
{
    AppSettings& appSettings = *m_appSettings;
    LanguageManager& language = LanguageManager::shared();
    // The recording backups: launch, becoming active, connectivity and a token refresh wake their upload.
    m_backups = std::make_unique<SyncedRecordingBackups>(PendingRecordingSyncCoordinator::shared());

    AppState::Services services;
    services.appSettings = &appSettings;
    services.sessionStore = m_sessions.get();
    services.languageManager = &language;
    services.clock = &Clock::system();
    services.environment = ProcessEnvironment::current(arguments);
    services.buildRegion = QString::fromLatin1(build::kDownloadRegion);
    services.network = m_network;
    services.makeBackend = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    services.networkMonitor = m_networkMonitor.get();
    services.permissions = m_permissions.get();
    services.relauncher = m_relauncher.get();
    services.presenter = m_presenter.get();
    services.dictation = &m_dictation->manager();
    services.historyStore = m_dictationHistory.get();
    services.dictionaryStore = m_dictionary.get();
    services.backups = m_backups.get();
    services.wipeFolders = LocalDataWipe::applicationFolders();
    m_state = std::make_unique<AppState>(*m_recorder, std::move(services));
    // The update policy, started with its two delegates; on Linux updates come with the system's packages.
    m_updater = std::make_unique<PackageManagedUpdater>(*m_presenter);
    m_updatePolicy = std::make_unique<UpdatePolicy>(*m_state, appSettings, *m_events, *m_updater);

    // The recorder's operations: the recording items of the menus and the tray panel start working.
    m_activity = std::make_unique<LogindActivity>();
    Recorder::Services recorderServices;
    recorderServices.appSettings = &appSettings;
    recorderServices.clock = &Clock::system();
    recorderServices.language = &language;
    recorderServices.backups = m_backups.get();
    recorderServices.permissions = m_permissions.get();
    recorderServices.activity = m_activity.get();
    recorderServices.audio = m_audio;
    m_recordingOperations = std::make_unique<Recorder>(*m_recorder, std::move(recorderServices));
    connect(m_recordingOperations.get(), &Recorder::stopAfterFailureRequested, this,
        [this] { startDetached(m_state->stopRecording()); });
    // No dictation starts while a recording runs: the dictation's warm
    // microphone rests meanwhile instead of converting a second copy of
    // the same audio into a pre-roll for the whole recording.
    connect(m_recorder.get(), &RecorderState::phaseChanged, this, [](RecordingPhase phase) {
        startDetached(AudioEngineHost::shared().setResting(phase != RecordingPhase::idle));
    });
}

// The look: the desktop's palette, the accent and the colour scheme.
void ShellApplication::makeAppearance()
{
    AppSettings& appSettings = *m_appSettings;
    // The desktop's own palette, before ours replaces it: the tray icon is
    // drawn for the panel, which keeps the desktop's look.
    m_desktopPaletteScheme = design::schemeOf(QGuiApplication::palette());
    m_appearance = new AppearanceController(appSettings, this);
    m_portal = new PortalColorScheme(this);
    connect(m_portal, &PortalColorScheme::schemeChanged, m_appearance, &AppearanceController::setSystemScheme);
    // The style sheet measures text: the fonts' configuration is read by now.
    FontConfigurationWarmup::wait();
    m_appearance->apply();
    m_portal->start();
}

// The main window, its pages and its dialogs.
void ShellApplication::makeWindow()
{
    AppSettings& appSettings = *m_appSettings;
    LanguageManager& language = LanguageManager::shared();
    m_presentation = std::make_unique<PresentationCoordinator>(
        appSettings, [this] { return m_tray && m_tray->isTrayAvailable(); });
    m_commands = std::make_unique<AppCommands>(*m_state, *m_events, language);
    connect(m_commands.get(), &AppCommands::quitRequested, this, &ShellApplication::requestQuit);
    connect(m_commands.get(), &AppCommands::quitNowRequested, this, &ShellApplication::terminate);
    connect(m_commands.get(), &AppCommands::showMainWindowRequested, m_presentation.get(),
        [presentation = m_presentation.get()] { presentation->showMainWindow(); });
    m_window = std::make_unique<WindowFrame>(*m_commands, language);
    MainWindowComposition::Parts mainWindowParts { m_state.get(), &language, m_events, &appSettings,
        m_dictationHistory.get(), m_dictionary.get(), m_presenter.get(), {} };
    mainWindowParts.backups = m_backups.get();
    m_mainWindowParts = std::make_unique<MainWindowComposition>(std::move(mainWindowParts));
    // The settings page works with the application's own parts; the composition plugs in every other page.
    m_mainWindowParts->pages().setSectionPage(
        SectionPageKind::settings, [this](const SectionPageRequest& r, QWidget* p) {
            SettingsView* view = SettingsView::forApplication(
                { m_state.get(), m_appSettings.get(), &m_dictation->manager(), r.language, m_dictationLanguages.get(),
                    m_permissions.get(), m_relauncher.get(), m_audio, m_events, makeServiceSections },
                p);
            return view;
        });
    plugRecordingDetailPage(m_mainWindowParts->pages(),
        { std::make_shared<RecordingDetailDialogPresenter>(), &m_mainWindowParts->recordingPresenter(),
            &Clock::system(), &PendingRecordingNotifier::shared(), m_backups.get() });
    m_mainWindowParts->pages().setPermissionBanner(permissionBannerBuilder(language, *m_permissions));
    m_mainWindowParts->pages().setOnboardingPage([this, &language](OnboardingPagePhase phase, QWidget* p) {
        auto* view = new OnboardingView(
            phase == OnboardingPagePhase::preAuth ? OnboardingPhase::preAuth : OnboardingPhase::postAuth,
            OnboardingServices::forApplication(*m_state, *m_appSettings, m_dictation->manager(), language,
                *m_dictationLanguages, *m_permissions, *m_relauncher, m_audio),
            p);
        connect(view, &OnboardingView::completed, m_state.get(), [state = m_state.get()](OnboardingPhase done) {
            if (done == OnboardingPhase::preAuth)
                state->completePreAuthOnboarding();
            else
                state->completePostAuthOnboarding();
        });
        return view;
    });
    m_window->setContent(m_mainWindowParts->makeContentView(m_window->contentParent()));
    m_presentation->setMainWindow(m_window.get());
    connect(m_presentation.get(), &PresentationCoordinator::quitRequested, this, &ShellApplication::requestQuit);
    m_presenter->setParentWindow(m_window.get());
    m_storageNotice->setWindow(m_window.get());
}

// What the desktop and the other instances ask, and the links of this launch.
void ShellApplication::connectApplicationEvents(const QStringList& arguments)
{
    connect(m_window.get(), &WindowFrame::shown, this, [this] {
        m_presentation->prepareMainWindow();
        m_state->permissionNotices().refreshMissingPermissions(true);
    });
    connect(m_events, &AppEvents::incomingURL, this,
        [this](const QString& url) { startDetached(m_state->handleIncomingURL(url)); });
    connect(m_events, &AppEvents::reopenRequested, m_presentation.get(), &PresentationCoordinator::handleReopen);
    connect(&m_instance, &SingleInstance::urlsReceived, this, [this](const QStringList& urls) {
        for (const QString& url : urls)
            Q_EMIT m_events->incomingURL(url);
    });
    connect(&m_instance, &SingleInstance::reopenRequested, m_events, &AppEvents::reopenRequested);
    connect(&m_instance, &SingleInstance::dictationCommandReceived, this,
        [this](const QString& command) { m_dictation->handleDictationCommand(command); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
        if (appState != Qt::ApplicationActive)
            return;
        m_state->permissionNotices().refreshMissingPermissions(true);
        m_dictation->applicationBecameActive();
        startDetached(m_state->refreshOnBecomingActive());
    });

    // URLs passed to this first launch.
    for (const QString& url : SingleInstance::acceptedUrls(arguments.mid(1)))
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                // What a link changes is the user's: written as it is changed.
                Defaults::standard().releaseWrites();
                Q_EMIT m_events->incomingURL(url);
            },
            Qt::QueuedConnection);
}

ShellApplication::~ShellApplication()
{
    // Quit before the first frame.
    Defaults::standard().releaseWrites();
}

void ShellApplication::show()
{
    m_window->show();
    // Mapped: the backing store's pages are faulted in on a worker while the
    // first paint fills them.
    BackingStorePrefault::start(m_window.get());
    new FirstFrameWatch(
        m_window->windowHandle(), [this] { startAfterFirstFrame(); }, this);
}

void ShellApplication::startAfterFirstFrame()
{
    // Links from desktops that hand them over the session bus: the one
    // instance takes the application's name there.
    if (m_instance.holdsLock()) {
        m_busService = std::make_unique<ApplicationBusService>(m_instance);
        m_busService->registerOn();
    }
    m_audio->releaseConnections();
    Defaults::standard().releaseWrites();
    // The desktop reads the icon whenever it changes: drawn at every size the
    // window manager may show, it waits for the first frame.
    m_window->setWindowIcon(QIcon(QStringLiteral(":/velldesk/icons/velldesk.svg")));
    if (m_networkPathOpener)
        m_networkPathOpener->open();
    makeTray();
    m_tray->show();
    // What start-up built and let go of stays in the heap's free lists, and
    // the loader's tables it read once stay mapped: given back once the
    // window has settled.
    QTimer::singleShot(kStartupSettled, this, [] {
        malloc_trim(0);
        ProcessMemory::releaseLoaderTables();
    });
}

void ShellApplication::makeTray()
{
    auto makePanel = [this] {
        auto* panel = new TrayPanel(*m_commands, *m_state, LanguageManager::shared(), &m_dictation->manager(),
            m_dictationHistory.get(), *m_presenter, Clock::system());
        connect(panel, &TrayPanel::showMainWindowRequested, m_presentation.get(),
            [presentation = m_presentation.get()] { presentation->showMainWindow(); });
        return panel;
    };
    m_tray = new TrayController(*m_state, makePanel, new TrayHostWatcher(), this);
    m_tray->setDesktopSchemes(m_appearance->systemScheme(), m_desktopPaletteScheme);
    connect(m_portal, &PortalColorScheme::schemeChanged, m_tray,
        [this](std::optional<ColorScheme> scheme) { m_tray->setDesktopSchemes(scheme, m_desktopPaletteScheme); });
}

void ShellApplication::resumeAsInstance()
{
    switch (m_instance.start({})) {
    case SingleInstance::Role::primary:
        m_busService = std::make_unique<ApplicationBusService>(m_instance);
        m_busService->registerOn();
        return;
    case SingleInstance::Role::failed:
        // Runs on without the lock, as a start that could not take it does.
        return;
    case SingleInstance::Role::forwarded:
    case SingleInstance::Role::busy:
    case SingleInstance::Role::refused:
        // A launch became the instance meanwhile: it stays, and the end the relaunch meant comes.
        quitNow();
        return;
    }
}

void ShellApplication::quitNow()
{
    m_instance.stop();
    // exit, not quit: quit asks every window to close, and closing the main window only hides it.
    QCoreApplication::exit(0);
}

void ShellApplication::requestQuit()
{
    if (m_recorder->phase() == RecordingPhase::idle) {
        quitNow();
        return;
    }
    auto askThenStop = [](ShellApplication* shell) -> QCoro::Task<void> {
        QPointer<ShellApplication> self(shell);
        const bool confirmed = co_await shell->m_presenter->confirmQuitWhileRecording();
        if (self && confirmed)
            shell->terminate();
    };
    startDetached(askThenStop(this));
}

void ShellApplication::terminate()
{
    if (m_quitting)
        return;
    m_quitting = true;
    RecorderOperations* operations = m_recorder->operations();
    if (m_recorder->phase() == RecordingPhase::idle || !operations) {
        quitNow();
        return;
    }
    qCInfo(shelllog::lifecycle, "[AppLifecycle] Stopping the running recording before quitting");
    QPointer<ShellApplication> self(this);
    // Whichever comes first: the stop has saved the recording, or the budget is spent.
    Clock::system().scheduleAfter(kTerminationBudget, [self] {
        if (self)
            self->quitNow();
    });
    auto stopThenQuit = [](ShellApplication* shell, QPointer<ShellApplication> guard) -> QCoro::Task<void> {
        co_await shell->m_state->stopRecording();
        if (guard)
            guard->quitNow();
    };
    startDetached(stopThenQuit(this, self));
}

} // namespace vell

#include "moc_ShellApplication.cpp"
