#include "Platform/LinuxPermissionProbe.h"

#include "Audio/AudioDeviceBackend.h"
#include "Core/Detached.h"
#include "Core/ShellLog.h"
#include "Platform/LayerShellSurface.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/PortalRequest.h"
#include "Platform/PortalShortcutKeyMonitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <algorithm>

namespace vell {

namespace {

// xdg-desktop-portal 1.16 hands an interface that the desktop's own backend
// lacks to any backend that has it (KDE's GlobalShortcuts in a GNOME session,
// which binds nothing there, and in a wlroots session, where nothing of
// KDE's runs to bind it): an interface counts only where a backend meant for
// this desktop offers it.
bool desktopBackendOffers(const ProcessEnvironment& environment, const QString& implementation)
{
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .value_or(QString())
                                     .toLower()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"))
                               .value_or(QString())
                               .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") };
    for (const QString& dataDir : dataDirs) {
        const QDir folder(dataDir + QStringLiteral("/xdg-desktop-portal/portals"));
        for (const QString& name : folder.entryList({ QStringLiteral("*.portal") }, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QStringList interfaces, useIn;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(QLatin1String("Interfaces=")))
                    interfaces = line.mid(11).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                else if (line.startsWith(QLatin1String("UseIn=")))
                    useIn = line.mid(6).toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
            const bool forThisDesktop
                = std::any_of(useIn.begin(), useIn.end(), [&](const QString& use) { return desktops.contains(use); });
            if (forThisDesktop && interfaces.contains(implementation))
                return true;
        }
    }
    return false;
}

} // namespace

LinuxPermissionProbe::LinuxPermissionProbe(std::shared_ptr<AudioDeviceBackend> audio, QObject* parent)
    : QObject(parent)
    , m_audio(std::move(audio))
{
    refreshMicrophone();
}

QCoro::Task<bool> LinuxPermissionProbe::queryMicrophone()
{
    QPointer<LinuxPermissionProbe> self(this);
    // The query may outlive the probe (the first one runs detached): it keeps
    // the backend it is waiting on.
    const std::shared_ptr<AudioDeviceBackend> audio = m_audio;
    bool available = false;
    try {
        if (audio) {
            const AudioDeviceInfo input = co_await audio->defaultInput();
            available = !input.name.empty();
        }
    } catch (...) {
        available = false;
    }
    if (self) {
        m_microphone = available ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
        m_querying = false;
    }
    co_return available;
}

void LinuxPermissionProbe::refreshMicrophone()
{
    if (m_querying)
        return;
    m_querying = true;
    startDetached([](LinuxPermissionProbe* probe) -> QCoro::Task<void> { co_await probe->queryMicrophone(); }(this));
}

PermissionProbe::MicrophoneStatus LinuxPermissionProbe::microphoneStatus()
{
    // The answer of the last query; a new one runs for the next poll.
    const MicrophoneStatus known = m_microphone;
    refreshMicrophone();
    return known;
}

bool LinuxPermissionProbe::xInputAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0;
    bool ok = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    if (ok) {
        int major = 2, minor = 0;
        ok = XIQueryVersion(display, &major, &minor) == 0 && major >= 2;
    }
    if (ok) {
        int majorTest = 0, minorTest = 0;
        ok = XTestQueryExtension(display, &event, &error, &majorTest, &minorTest);
    }
    XCloseDisplay(display);
    return ok;
}

bool LinuxPermissionProbe::isAccessibilityTrusted()
{
    // The display's extensions do not change while the session lasts.
    if (!m_trusted)
        m_trusted = xInputAvailable();
    return *m_trusted || m_nativeWaylandInput;
}

LinuxPermissionProbe::DesktopPortals LinuxPermissionProbe::desktopPortals(const ProcessEnvironment& environment)
{
    // Once, at the start: the portal answers from its own process.
    static const DesktopPortals found = [&environment] {
        DesktopPortals portals;
        if (SessionCapabilities::displayServerOf(environment) != SessionCapabilities::DisplayServer::wayland)
            return portals;
        const QDBusConnection bus = QDBusConnection::sessionBus();
        portals.globalShortcuts = PortalRequest::interfaceVersion(bus, PortalShortcutKeyMonitor::kInterface, 3000) > 0
            && desktopBackendOffers(environment, QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts"));
        portals.remoteDesktop = PortalRequest::interfaceVersion(bus, PortalRemoteKeyboard::kInterface, 3000) > 0;
        return portals;
    }();
    return found;
}

SessionCapabilities LinuxPermissionProbe::sessionCapabilities()
{
    if (!m_session) {
        const ProcessEnvironment environment = ProcessEnvironment::current({});
        const DesktopPortals portals = desktopPortals(environment);
        if (!m_trusted)
            m_trusted = xInputAvailable();
        m_session
            = SessionCapabilities::detect(environment, *m_trusted, portals.globalShortcuts, portals.remoteDesktop);
        m_session->nativeWaylandInput = m_nativeWaylandInput;
        // Native windows cost the paste where the pill cannot be put on a
        // layer surface that takes no keyboard.
        m_session->nativePillTakesKeyboard = m_session->displayServer == SessionCapabilities::DisplayServer::wayland
            && QGuiApplication::platformName() == QLatin1String("wayland") && !LayerShellSurface::isOffered();
        qCInfo(shelllog::lifecycle, "[AppLifecycle] Session: %s", qUtf8Printable(m_session->description()));
    }
    m_session->boundShortcut = m_boundShortcut;
    m_session->compositorCommandSeen = m_compositorCommandSeen;
    return *m_session;
}

void LinuxPermissionProbe::setBoundShortcut(const QString& shortcut)
{
    m_boundShortcut = shortcut;
}

void LinuxPermissionProbe::noteCompositorCommand()
{
    m_compositorCommandSeen = true;
}

QCoro::Task<bool> LinuxPermissionProbe::requestMicrophoneAccess()
{
    m_querying = true;
    co_return co_await queryMicrophone();
}

void LinuxPermissionProbe::requestAccessibility()
{
    qCInfo(shelllog::lifecycle, "[AppLifecycle] Dictation input needs an X session with XInput2 and XTest");
}

void LinuxPermissionProbe::revealApplication()
{
    // There is no per-application grant to point the user at: the refusal
    // means no default input, which the permission page's words say to
    // check in the sound settings. Opening the file manager on the
    // executable would help with nothing.
    qCInfo(shelllog::lifecycle, "[AppLifecycle] No application entry to reveal for a permission on this system");
}

void LinuxPermissionProbe::openSettings(const QString& address)
{
    qCInfo(
        shelllog::lifecycle, "[AppLifecycle] No system settings page for %s on this system", qUtf8Printable(address));
}

} // namespace vell

#include "moc_LinuxPermissionProbe.cpp"
