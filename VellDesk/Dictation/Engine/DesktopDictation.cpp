#include "Dictation/Engine/DesktopDictation.h"

#include "Audio/AudioEngineHost.h"
#include "Core/Detached.h"
#include "Core/PermissionProbe.h"
#include "Core/SessionCapabilities.h"
#include "Dictation/Engine/DesktopDictationPlatform.h"
#include "Dictation/Engine/DictationInputLog.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/DictationSounds.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Dictation/Panels/DictationPanels.h"
#include "Dictation/Panels/DictationPanelsTr.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/BoundCommandKeyMonitor.h"
#include "Platform/FreedesktopNotifier.h"
#include "Platform/KwinActiveWindow.h"
#include "Platform/LinuxPermissionProbe.h"
#include "Platform/PortalDesktopSession.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/PortalShortcutKeyMonitor.h"
#include "Platform/WlrootsDesktopSession.h"
#include "Platform/X11DesktopSession.h"
#include "Platform/X11KeyMonitor.h"

#include <QCoreApplication>

namespace vell {

namespace {

struct DesktopDictationTr {
    Q_DECLARE_TR_FUNCTIONS(DesktopDictation)
};

} // namespace

DesktopDictation::DesktopDictation(Parts parts, QObject* parent)
    : QObject(parent)
{
    requireService(parts.appSettings, "DesktopDictation", "appSettings");
    requireService(parts.language, "DesktopDictation", "language");
    requireService(parts.permissions, "DesktopDictation", "permissions");
    requireService(parts.clipboard, "DesktopDictation", "clipboard");
    Clock& clock = Clock::system();
    const ProcessEnvironment environment = ProcessEnvironment::current({});
    const auto portals = LinuxPermissionProbe::desktopPortals(environment);
    const auto session
        = SessionCapabilities::detect(environment, false, portals.globalShortcuts, portals.remoteDesktop);
    if (session.usesPortalHotkey()) {
        // Where the desktop's portal hands out global shortcuts, the hotkey
        // is one of them: it is heard in native Wayland windows as well.
        qCInfo(dictationlog::hotkey(), "The hotkey is a shortcut of the desktop portal");
        auto shortcut = std::make_unique<PortalShortcutKeyMonitor>(QDBusConnection::sessionBus());
        m_portalKeys = shortcut.get();
        m_keys = std::move(shortcut);
    } else if (session.hotkeySource() == SessionCapabilities::HotkeySource::compositorCommands) {
        auto commands = std::make_unique<BoundCommandKeyMonitor>(std::make_unique<X11KeyMonitor>(), clock);
        m_commandKeys = commands.get();
        m_keys = std::move(commands);
    } else {
        m_keys = std::make_unique<X11KeyMonitor>();
    }
    // In a wlroots compositor's session the paste reaches native windows
    // through its own protocols, and X windows as on X11.
    std::unique_ptr<X11DesktopSession> xSession
        = parts.xSession ? std::move(parts.xSession) : std::make_unique<X11DesktopSession>();
    m_xInputFound = xSession->isInputTrusted();
    if (session.displayServer == SessionCapabilities::DisplayServer::wayland
        && session.desktop == SessionCapabilities::Desktop::wlroots) {
        auto wlroots = std::make_unique<WlrootsDesktopSession>(std::move(xSession));
        m_nativeWaylandInput = wlroots->hasNativeInput();
        m_desktop = std::move(wlroots);
    } else if (session.usesPortalPaste()) {
        // Elsewhere the paste key into native windows goes through the
        // portal's remote keyboard, and X windows keep the X paste.
        qCInfo(dictationlog::textInserter(), "The paste key goes through the desktop portal's remote keyboard");
        m_xDesktop = std::move(xSession);
        m_remoteKeyboard = std::make_unique<PortalRemoteKeyboard>(QDBusConnection::sessionBus());
        PortalDesktopSession::ClipboardWriter waylandClipboard;
        if (session.desktop == SessionCapabilities::Desktop::kde) {
            // KWin hands X's clipboard to native windows only while an X
            // window is active; its wlr-data-control takes ours at any time.
            m_waylandClipboard = std::make_unique<WlrootsDesktopSession>(nullptr);
            waylandClipboard = [clipboard = m_waylandClipboard.get()](QString text) -> QCoro::Task<bool> {
                co_return co_await clipboard->setClipboardText(std::move(text));
            };
        }
        auto portalDesktop
            = std::make_unique<PortalDesktopSession>(*m_xDesktop, *m_remoteKeyboard, std::move(waylandClipboard));
        if (session.desktop == SessionCapabilities::Desktop::kde) {
            // KWin names its active window, native ones too: a terminal gets its own paste key.
            m_kwinWindow = std::make_unique<KwinActiveWindow>(QDBusConnection::sessionBus());
            portalDesktop->setNativeWindow([kwin = m_kwinWindow.get()] { return kwin->window(); });
            startDetached(
                [](KwinActiveWindow* kwin) -> QCoro::Task<void> { co_await kwin->start(); }(m_kwinWindow.get()));
        }
        if (m_portalKeys) {
            // The portal's shortcut still down (a hold its loss ended): the
            // paste waits for it, as for any held modifier.
            portalDesktop->setHeldKeys([keys = m_portalKeys] { return keys->keysMayBeHeld(); });
        }
        m_desktop = std::move(portalDesktop);
        // A desktop that starts the remote keyboard without asking (KDE) has
        // it ready now; one that asks (GNOME) asks at the first paste into a
        // native window, which waits for the answer: a question at the start
        // would come over the main window for a paste that may never happen.
        if (!session.portalPasteAsksConsent())
            startDetached([](PortalRemoteKeyboard* keyboard) -> QCoro::Task<void> { co_await keyboard->prepare(); }(
                                                                 m_remoteKeyboard.get()));
    } else {
        m_desktop = std::move(xSession);
    }
    m_accessibility = std::make_unique<AtspiAccessibilityReader>(AtspiWorker::shared());
    m_sounds = new DictationSounds(this);
    PermissionProbe* permissions = parts.permissions;
    // The commands and the portal's shortcut need no X input: they are heard without it.
    const bool heardWithoutX = m_commandKeys != nullptr || session.usesPortalHotkey();
    m_hotkeys = std::make_unique<GlobalHotkeyManager>(
        *m_keys,
        [permissions, heardWithoutX] {
            return heardWithoutX || (permissions && permissions->isAccessibilityTrusted());
        },
        clock);

    DesktopDictationPlatform::Parts platform;
    platform.audio = &AudioEngineHost::shared();
    platform.permissions = permissions;
    platform.desktop = m_desktop.get();
    platform.accessibility = m_accessibility.get();
    platform.playSound = [sounds = m_sounds](const QString& name) { sounds->play(name); };
    platform.clock = &clock;
    m_platform = std::make_unique<DesktopDictationPlatform>(std::move(platform));

    m_manager = std::make_unique<DictationManager>(*m_platform, *m_hotkeys, *parts.appSettings, *parts.language, clock);
    m_panels = std::make_unique<DictationPanels>(*m_manager, *parts.language, *parts.appSettings, *parts.clipboard);
    m_notifier = std::make_unique<FreedesktopNotifier>();
    m_panels->setNotifier(m_notifier.get());
    if (m_portalKeys) {
        connect(m_portalKeys, &PortalShortcutKeyMonitor::boundChanged, this, [this](bool bound) {
            Q_EMIT boundShortcutChanged(bound ? m_portalKeys->triggerDescription() : QString());
        });
        // Nothing of ours is on screen while the key is unheard: the desktop's notifications say it.
        connect(m_portalKeys, &PortalShortcutKeyMonitor::bindingFailed, this, [notifier = m_notifier.get()] {
            //: Title of a desktop notification about dictation (the feature's name)
            notifier->notify(DictationPanelsTr::tr("Dictation"),
                DesktopDictationTr::tr(
                    "The desktop did not take the dictation shortcut (Super+F9), so the key does nothing for now. "
                    "VellDesk binds it again as soon as the desktop's shortcut service is back."));
        });
    }
}

DesktopDictation::~DesktopDictation()
{
    // The windows and the manager go before the parts they use.
    m_panels.reset();
    m_notifier.reset();
    m_manager.reset();
    m_hotkeys.reset();
    m_platform.reset();
    m_desktop.reset();
}

void DesktopDictation::leaveKeyToAnotherInstance()
{
    m_hotkeys->leaveKeyToAnotherInstance();
}

void DesktopDictation::applicationBecameActive()
{
    m_manager->installGlobalMonitors();
    m_manager->refreshHotkeyMonitoring();
}

void DesktopDictation::handleDictationCommand(const QString& command)
{
    if (!m_commandKeys) {
        qCInfo(dictationlog::hotkey(), "Ignored the dictation command \"%s\": this session's keyboard is watched",
            qUtf8Printable(command));
        return;
    }
    qCInfo(dictationlog::hotkey(), "Dictation command from the compositor: %s", qUtf8Printable(command));
    Q_EMIT compositorCommandHeard();
    if (command == QLatin1String("toggle"))
        m_manager->handsFreeToggle();
    else if (command == QLatin1String("press"))
        m_commandKeys->handle(BoundCommandKeyMonitor::Command::press);
    else if (command == QLatin1String("release"))
        m_commandKeys->handle(BoundCommandKeyMonitor::Command::release);
}

} // namespace vell

#include "moc_DesktopDictation.cpp"
