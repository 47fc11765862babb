#pragma once

#include <QObject>
#include <memory>

namespace vell {

class AccessibilityReader;
class ClipboardWriter;
class AppSettings;
class DesktopDictationPlatform;
class DesktopSession;
class DictationManager;
class DesktopNotifier;
class DictationPanels;
class DictationSounds;
class GlobalHotkeyManager;
class KeyEventMonitor;
class LanguageManager;
class PermissionProbe;
class PortalRemoteKeyboard;

// Dictation as the application runs it on this desktop: the X session's
// keyboard watched for the hotkey, the shared microphone engine, the paste
// into the front application, the cues, the manager and its two floating
// windows. Made once by the composition root; main thread.
class DesktopDictation final : public QObject {
    Q_OBJECT
public:
    // Every part is required: a dictation made without one ends the process
    // with its name.
    struct Parts {
        AppSettings* appSettings = nullptr;
        LanguageManager* language = nullptr;
        PermissionProbe* permissions = nullptr;
        ClipboardWriter* clipboard = nullptr;
    };

    // The shared audio engine host must have its backend installed.
    explicit DesktopDictation(Parts parts, QObject* parent = nullptr);
    ~DesktopDictation() override;

    DictationManager& manager() const { return *m_manager; }
    DictationPanels& panels() const { return *m_panels; }
    // The X session the paste uses, connected as the dictation is made.
    DesktopSession& desktop() const { return *m_desktop; }

    // The application became active: the key monitor again, then the hotkey choices.
    void applicationBecameActive();

private:
    std::unique_ptr<KeyEventMonitor> m_keys;
    std::unique_ptr<DesktopSession> m_desktop;
    // Where the session has the RemoteDesktop portal: its keyboard and the
    // session the paste goes through; else the paste uses m_desktop.
    std::unique_ptr<PortalRemoteKeyboard> m_remoteKeyboard;
    std::unique_ptr<DesktopSession> m_portalDesktop;
    std::unique_ptr<AccessibilityReader> m_accessibility;
    DictationSounds* m_sounds = nullptr;
    std::unique_ptr<GlobalHotkeyManager> m_hotkeys;
    std::unique_ptr<DesktopDictationPlatform> m_platform;
    std::unique_ptr<DictationManager> m_manager;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<DictationPanels> m_panels;
};

} // namespace vell
