#pragma once

#include "Design/DesignSystem.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QNetworkAccessManager;

namespace vell {

class AccountPanel;
class AppEvents;
class AppSettings;
class AppearanceController;
class DesktopDictation;
class DialogPresenter;
class StorageFailureNotice;
class DictationDictionaryStore;
class DictationFileWriter;
class DictationHistoryStore;
class DictationLanguageStore;
class DeferredPathSource;
class LinuxPermissionProbe;
class AppState;
class PresentationCoordinator;
class Recorder;
class RecorderState;
class AppCommands;
class WindowFrame;
class SoftwareUpdater;
class UpdatePolicy;
class MainWindowComposition;
class NetworkMonitor;
class PortalColorScheme;
class ProcessActivity;
class ProcessRelauncher;
class PulseDeviceBackend;
class SessionStore;
class ApplicationBusService;
class SingleInstance;
class SyncedRecordingBackups;
class TrayController;

// The composition root: builds every long-lived object of the application
// once, in a fixed order, and connects them. This is the one place where
// the kit's Linux implementations are made (secret store, crash spool,
// audio server, network path source).
class ShellApplication final : public QObject {
    Q_OBJECT
public:
    ShellApplication(SingleInstance& instance, const QStringList& arguments, QObject* parent = nullptr);
    ~ShellApplication() override;

    void show();
    // Quit from the menu, or a close of the window without a tray: asks
    // first while a recording runs.
    void requestQuit();
    // The tray panel's Quit, log-out or shut-down (SIGTERM): a running
    // recording is stopped as Stop does, for at most 5 s, then the
    // application quits.
    void terminate();

    AppState& state() const { return *m_state; }
    WindowFrame& mainWindow() const { return *m_window; }

private:
    // The steps of the start, in order.
    void makePlatformAndStores(const QStringList& arguments);
    void makeDictation();
    void makeStateAndRecorder(const QStringList& arguments);
    void makeAppearance();
    void makeWindow();
    void connectApplicationEvents(const QStringList& arguments);
    void quitNow();
    // A relaunch that did not start: this process takes the instance's
    // lock, socket and bus name back, or ends if a launch took them meanwhile.
    void resumeAsInstance();
    // The parts the first frame does not need: the audio server's
    // connection, the settings file written, the connectivity monitor's
    // source, the tray icon (its panel waits for the first click).
    void startAfterFirstFrame();
    void makeTray();

    SingleInstance& m_instance;
    std::unique_ptr<ApplicationBusService> m_busService;
    // Before everything that reads the settings, so that it goes after them.
    std::unique_ptr<AppSettings> m_appSettings;
    std::unique_ptr<SessionStore> m_sessions;
    // Holds its connections until the first frame.
    std::shared_ptr<PulseDeviceBackend> m_audio;
    std::unique_ptr<NetworkMonitor> m_networkMonitor;
    // Owned by the monitor's source.
    DeferredPathSource* m_networkPathOpener = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    AppEvents* m_events = nullptr;
    std::unique_ptr<RecorderState> m_recorder;
    // The dictation stores; the writer outlives them and writes what is queued at quit.
    std::unique_ptr<DictationFileWriter> m_dictationFiles;
    std::unique_ptr<DictationHistoryStore> m_dictationHistory;
    std::unique_ptr<DictationDictionaryStore> m_dictionary;
    std::unique_ptr<DictationLanguageStore> m_dictationLanguages;
    std::unique_ptr<LinuxPermissionProbe> m_permissions;
    std::unique_ptr<DialogPresenter> m_presenter;
    std::unique_ptr<StorageFailureNotice> m_storageNotice;
    std::unique_ptr<ProcessRelauncher> m_relauncher;
    std::unique_ptr<DesktopDictation> m_dictation;
    std::unique_ptr<SyncedRecordingBackups> m_backups;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SoftwareUpdater> m_updater;
    std::unique_ptr<UpdatePolicy> m_updatePolicy;
    std::unique_ptr<MainWindowComposition> m_mainWindowParts;
    std::unique_ptr<ProcessActivity> m_activity;
    std::unique_ptr<Recorder> m_recordingOperations;
    AppearanceController* m_appearance = nullptr;
    PortalColorScheme* m_portal = nullptr;
    std::unique_ptr<PresentationCoordinator> m_presentation;
    // The menus' and the tray panel's commands.
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<WindowFrame> m_window;
    // Made on the turn after the first frame; its panel on the first click.
    TrayController* m_tray = nullptr;
    ColorScheme m_desktopPaletteScheme = ColorScheme::light;
    bool m_quitting = false;
};

} // namespace vell
