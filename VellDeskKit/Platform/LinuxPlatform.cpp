#include "Platform/LinuxPlatform.h"

#include "Audio/AudioEngineHost.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/DeferredPathSource.h"
#include "Foundation/InterfaceScanPathSource.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/CrashSpoolBackend.h"
#include "Foundation/SessionStore.h"
#include "Platform/LinuxSecretStore.h"
#include "Platform/PulseDeviceBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace vell {

namespace {

// The machine's path source. Qt's default network-information backend on
// Linux is NetworkManager's, which works only while NetworkManager owns its
// name on the system bus; asking Qt loads every backend plugin to find it
// (the GLib one with GIO and its libraries). Without NetworkManager the
// interface scan answers, as it would after Qt's refusal.
std::unique_ptr<NetworkPathSource> makeLinuxNetworkPathSource()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names || !names->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")).value())
        return std::make_unique<InterfaceScanPathSource>();
    return makeSystemNetworkPathSource();
}

} // namespace

LinuxPlatform::LinuxPlatform() = default;
LinuxPlatform::LinuxPlatform(LinuxPlatform&&) noexcept = default;
LinuxPlatform& LinuxPlatform::operator=(LinuxPlatform&&) noexcept = default;
LinuxPlatform::~LinuxPlatform() = default;

LinuxPlatform LinuxPlatform::create()
{
    LinuxPlatform platform;
    platform.audio = std::make_shared<PulseDeviceBackend>();
    platform.secrets = std::make_shared<LinuxSecretStore>();
    platform.crashReporting = std::make_shared<CrashSpoolBackend>(CrashSpoolBackend::defaultFilePath());
    platform.clock = &Clock::system();
    auto networkPath = std::make_unique<DeferredPathSource>(makeLinuxNetworkPathSource);
    platform.networkPathOpener = networkPath.get();
    platform.networkPath = std::move(networkPath);
    return platform;
}

void LinuxPlatform::installProcessWide()
{
    CrashReporting::install(crashReporting, *clock);
    SessionStore::setSharedSecretStore(secrets);
    AudioEngineHost::installSharedBackend(audio);
    if (networkPathOpener)
        networkPathOpener->open();
    NetworkMonitor::installSharedPathSource(std::move(networkPath));
}

} // namespace vell
