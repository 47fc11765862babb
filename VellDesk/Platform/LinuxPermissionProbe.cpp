#include "Platform/LinuxPermissionProbe.h"

#include "Audio/AudioDeviceBackend.h"
#include "Core/Detached.h"
#include "Core/ShellLog.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace vell {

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

SessionCapabilities LinuxPermissionProbe::sessionCapabilities()
{
    if (!m_session) {
        if (!m_trusted)
            m_trusted = xInputAvailable();
        m_session = SessionCapabilities::detect(ProcessEnvironment::current({}), *m_trusted);
        m_session->nativeWaylandInput = m_nativeWaylandInput;
        qCInfo(shelllog::lifecycle, "[AppLifecycle] Session: %s", qUtf8Printable(m_session->description()));
    }
    return *m_session;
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
