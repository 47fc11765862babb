/*
 * Builds the dictation objects from the bottom up and takes them down from the top. What the
 * session's portals offer decides two things independently: who reports the hotkey, and which
 * desktop session the paste goes through. Both choices flow into the hotkey manager and the
 * platform object; the manager is built on these two, and the panels on the manager. Later objects
 * are handed references or raw pointers to earlier ones, so the order of construction and the
 * order of the resets have to stay in step.
 */
#include "Dictation/DesktopDictation.h"

#include "Audio/AudioEngineHost.h"
#include "Core/Detached.h"
#include "Core/PermissionProbe.h"
#include "Dictation/DesktopDictationPlatform.h"
#include "Dictation/DictationInputLog.h"
#include "Dictation/DictationManager.h"
#include "Dictation/DictationPanels.h"
#include "Dictation/DictationSounds.h"
#include "Dictation/GlobalHotkeyManager.h"
#include "Foundation/RequiredService.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/FreedesktopNotifier.h"
#include "Platform/PortalDesktopSession.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/PortalShortcutKeyMonitor.h"
#include "Platform/X11DesktopSession.h"
#include "Platform/X11KeyMonitor.h"

namespace vell {

DesktopDictation::DesktopDictation(Parts parts, QObject* parent)
    : QObject(parent)
{
    // Checked before the first use: permissions is dereferenced a few lines on, the other three
    // when the manager and the panels are made.
    requireService(parts.appSettings, "DesktopDictation", "appSettings");
    requireService(parts.language, "DesktopDictation", "language");
    requireService(parts.permissions, "DesktopDictation", "permissions");
    requireService(parts.clipboard, "DesktopDictation", "clipboard");
    Clock& clock = Clock::system();
    const SessionCapabilities session = parts.permissions->sessionCapabilities();
    // Where the desktop's portal hands out global shortcuts, the hotkey is
    // one of them: it is heard in native Wayland windows as well.
    const bool portalHotkey = session.usesPortalHotkey();
    if (portalHotkey) {
        qCInfo(dictationlog::hotkey(), "The hotkey is a shortcut of the desktop portal");
        m_keys = std::make_unique<PortalShortcutKeyMonitor>(QDBusConnection::sessionBus());
    } else {
        m_keys = std::make_unique<X11KeyMonitor>();
    }
    m_desktop = std::make_unique<X11DesktopSession>();
    // A borrowed pointer to the session that pastes: the X11 one, unless the portal's replaces it
    // below. The X11 session is made in both cases, as the portal session is built on it.
    DesktopSession* pasteDesktop = m_desktop.get();
    if (session.usesPortalPaste()) {
        qCInfo(dictationlog::textInserter(), "The paste key goes through the desktop portal's remote keyboard");
        m_remoteKeyboard = std::make_unique<PortalRemoteKeyboard>(QDBusConnection::sessionBus());
        m_portalDesktop = std::make_unique<PortalDesktopSession>(*m_desktop, *m_remoteKeyboard);
        // The coroutine started next takes the keyboard as a parameter, not a capture: parameters
        // are copied into its frame, while captures would go with the temporary lambda.
        pasteDesktop = m_portalDesktop.get();
        // Asked now, not at the first paste: a consent dialog then would take
        // the focus from the window the words are meant for.
        startDetached([](PortalRemoteKeyboard* keyboard) -> QCoro::Task<void> { co_await keyboard->prepare(); }(
                                                             m_remoteKeyboard.get()));
    }
    m_accessibility = std::make_unique<AtspiAccessibilityReader>(AtspiWorker::shared());
    m_sounds = new DictationSounds(this);
    PermissionProbe* permissions = parts.permissions;
    // With a portal shortcut the accessibility permission is not consulted. Otherwise it is read
    // afresh at each call, so a grant made later counts.
    m_hotkeys = std::make_unique<GlobalHotkeyManager>(
        *m_keys,
        [permissions, portalHotkey] { return portalHotkey || (permissions && permissions->isAccessibilityTrusted()); },
        clock);

    DesktopDictationPlatform::Parts platform;
    platform.audio = &AudioEngineHost::shared();
    platform.permissions = permissions;
    platform.desktop = pasteDesktop;
    platform.accessibility = m_accessibility.get();
    platform.playSound = [sounds = m_sounds](const QString& name) { sounds->play(name); };
    platform.clock = &clock;
    m_platform = std::make_unique<DesktopDictationPlatform>(std::move(platform));

    m_manager = std::make_unique<DictationManager>(*m_platform, *m_hotkeys, *parts.appSettings, *parts.language, clock);
    m_panels = std::make_unique<DictationPanels>(*m_manager, *parts.language, *parts.appSettings, *parts.clipboard);
    m_notifier = std::make_unique<FreedesktopNotifier>();
    // Lent as a raw pointer, hence the panels are reset before the notifier in the destructor.
    m_panels->setNotifier(m_notifier.get());
}

DesktopDictation::~DesktopDictation()
{
    // The windows and the manager go before the parts they use.
    m_panels.reset();
    m_notifier.reset();
    m_manager.reset();
    m_hotkeys.reset();
    m_platform.reset();
    // The remote keyboard and the X11 session it was built on go after this body, with the
    // remaining members.
    m_portalDesktop.reset();
}

void DesktopDictation::applicationBecameActive()
{
    m_manager->installGlobalMonitors();
    m_manager->refreshHotkeyMonitoring();
}

} // namespace vell
