#include "Platform/LinuxPlatform.h"

#include "Audio/AudioEngineHost.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/CrashSpoolBackend.h"
#include "Foundation/SessionStore.h"
#include "Platform/LinuxSecretStore.h"
#include "Platform/PulseDeviceBackend.h"

namespace vell {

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
    platform.networkPath = makeSystemNetworkPathSource();
    return platform;
}

void LinuxPlatform::installProcessWide()
{
    CrashReporting::install(crashReporting, *clock);
    SessionStore::setSharedSecretStore(secrets);
    AudioEngineHost::installSharedBackend(audio);
    NetworkMonitor::installSharedPathSource(std::move(networkPath));
}

} // namespace vell
