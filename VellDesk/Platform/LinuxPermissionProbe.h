#pragma once

#include "Core/PermissionProbe.h"

#include <QPointer>
#include <memory>

namespace vell {

class AudioDeviceBackend;

// The permissions as this system answers for them: there is no
// per-application microphone grant, so the microphone counts as authorised
// while the audio server answers with a default source; dictation input
// needs an X display with XInput2 2.0+ and XTest, and reaches only X clients
// in a Wayland session. Nothing prompts, and the
// system has no privacy settings pages to open.
class LinuxPermissionProbe final : public QObject, public PermissionProbe {
    Q_OBJECT
public:
    explicit LinuxPermissionProbe(std::shared_ptr<AudioDeviceBackend> audio, QObject* parent = nullptr);

    MicrophoneStatus microphoneStatus() override;
    bool isAccessibilityTrusted() override;
    // The session as its environment names it (read once), with the X input
    // extensions found: in a Wayland session dictation reaches X clients only.
    SessionCapabilities sessionCapabilities() override;
    QCoro::Task<bool> requestMicrophoneAccess() override;
    void requestAccessibility() override;
    void revealApplication() override;
    void openSettings(const QString& address) override;

    // Asks the audio server again; the answer arrives later.
    void refreshMicrophone();
    static bool xInputAvailable();
    // The desktop portal's interfaces that this desktop's own backend serves,
    // asked once a process (in a Wayland session only; nothing elsewhere).
    struct DesktopPortals {
        bool globalShortcuts = false;
        bool remoteDesktop = false;
    };
    static DesktopPortals desktopPortals(const ProcessEnvironment& environment);
    // What a connection of our own to the same display found of its input
    // extensions: the probe then opens none to ask again.
    void setInputExtensionsFound(bool found) { m_trusted = found; }
    // The compositor takes the paste from this client (wlroots' protocols):
    // dictation works there without X input.
    void setNativeWaylandInput(bool found) { m_nativeWaylandInput = found; }
    // What dictation learns of the hotkey as it runs: the portal's shortcut
    // as the desktop shows it, a command from the compositor.
    void setBoundShortcut(const QString& shortcut);
    void noteCompositorCommand();

private:
    QCoro::Task<bool> queryMicrophone();

    std::shared_ptr<AudioDeviceBackend> m_audio;
    MicrophoneStatus m_microphone = MicrophoneStatus::notDetermined;
    bool m_querying = false;
    std::optional<bool> m_trusted;
    bool m_nativeWaylandInput = false;
    QString m_boundShortcut;
    bool m_compositorCommandSeen = false;
    std::optional<SessionCapabilities> m_session;
};

} // namespace vell
