#pragma once

#include <QObject>
#include <memory>

namespace vell {

class AccessibilityReader;
class BoundCommandKeyMonitor;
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
class KwinActiveWindow;
class LanguageManager;
class PermissionProbe;
class PortalRemoteKeyboard;
class PortalShortcutKeyMonitor;
class WlrootsDesktopSession;
class X11DesktopSession;

// Dictation as the application runs it on this desktop: the X session's
// keyboard watched for the hotkey, the shared microphone engine, the paste
// into the front application, the cues, the manager and its two floating
// windows. Made once by the composition root; main thread.
class DesktopDictation final : public QObject {
    Q_OBJECT
public:
    // Every part is required but the X session: a dictation made without
    // one ends the process with its name.
    struct Parts {
        AppSettings* appSettings = nullptr;
        LanguageManager* language = nullptr;
        PermissionProbe* permissions = nullptr;
        ClipboardWriter* clipboard = nullptr;
        // The paste's X session, connected beforehand; connected here when
        // there is none.
        std::unique_ptr<X11DesktopSession> xSession = {};
    };

    // The shared audio engine host must have its backend installed.
    explicit DesktopDictation(Parts parts, QObject* parent = nullptr);
    ~DesktopDictation() override;

    DictationManager& manager() const { return *m_manager; }
    DictationPanels& panels() const { return *m_panels; }
    // The X session the paste uses, connected as the dictation is made.
    DesktopSession& desktop() const { return *m_desktop; }

    // What the paste's session found: X input (XTest and XInput2 on the
    // display or XWayland), and a compositor that takes the paste into
    // native Wayland windows.
    bool xInputFound() const { return m_xInputFound; }
    bool reachesNativeWaylandWindows() const { return m_nativeWaylandInput; }

    // The application became active: the key monitor again, then the hotkey choices.
    void applicationBecameActive();
    // This is not the single running instance: the key is never watched here.
    void leaveKeyToAnotherInstance();
    // A command bound in the compositor ("press", "release" or "toggle"),
    // heard in sessions whose hotkey comes that way; ignored in the others.
    void handleDictationCommand(const QString& command);

Q_SIGNALS:
    // The desktop portal's shortcut, as the desktop shows it ("Meta+F9"), was
    // bound; empty while it is not.
    void boundShortcutChanged(const QString& shortcut);
    // A command bound in the compositor reached this session's hotkey.
    void compositorCommandHeard();

private:
    std::unique_ptr<KeyEventMonitor> m_keys;
    // m_keys itself where the session's hotkey is bound in the compositor.
    BoundCommandKeyMonitor* m_commandKeys = nullptr;
    // m_keys itself where the hotkey is a shortcut of the desktop portal.
    PortalShortcutKeyMonitor* m_portalKeys = nullptr;
    bool m_xInputFound = false;
    bool m_nativeWaylandInput = false;
    // Where the paste goes through the desktop portal: the X session beside
    // it, the portal's keyboard and the compositor's Wayland clipboard (KWin).
    std::unique_ptr<X11DesktopSession> m_xDesktop;
    std::unique_ptr<PortalRemoteKeyboard> m_remoteKeyboard;
    std::unique_ptr<WlrootsDesktopSession> m_waylandClipboard;
    // KWin's active window, native ones included, for the paste key.
    std::unique_ptr<KwinActiveWindow> m_kwinWindow;
    std::unique_ptr<DesktopSession> m_desktop;
    std::unique_ptr<AccessibilityReader> m_accessibility;
    DictationSounds* m_sounds = nullptr;
    std::unique_ptr<GlobalHotkeyManager> m_hotkeys;
    std::unique_ptr<DesktopDictationPlatform> m_platform;
    std::unique_ptr<DictationManager> m_manager;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<DictationPanels> m_panels;
};

} // namespace vell
