#pragma once

#include "Platform/PulseDeviceBackend.h"

#include <memory>

namespace vell {

class Clock;
class CrashReportingBackend;
class DeferredPathSource;
class NetworkPathSource;
class SecretStore;

// The one place where the Linux implementations of the kit's platform
// interfaces are made. The application makes them once at start-up, on the
// main thread and after its QApplication, installs the ones the process-wide
// instances use, and hands the rest down to what it builds:
//     LinuxPlatform platform = LinuxPlatform::create();
//     platform.installProcessWide();
//     MicrophoneCapture mic(platform.audio);
class LinuxPlatform final {
public:
    // PulseAudio (or PipeWire's PulseAudio service); connects on first use,
    // or once released when start-up holds its connections.
    std::shared_ptr<PulseDeviceBackend> audio;
    // The desktop's secret store, which holds no older tokens and never prompts.
    std::shared_ptr<SecretStore> secrets;
    // Scrubbed crash events appended to the spool file in the data folder.
    std::shared_ptr<CrashReportingBackend> crashReporting;
    // The continuous system clock (CLOCK_BOOTTIME).
    Clock* clock = nullptr;
    // QNetworkInformation's default backend while NetworkManager runs, else a
    // scan of the interfaces, made when `networkPathOpener` opens it (the
    // plugin and its libraries load then; a start before that waits for it);
    // null once installProcessWide() has handed it to the network monitor.
    std::unique_ptr<NetworkPathSource> networkPath;
    // Opens `networkPath`; valid while that source lives. installProcessWide() opens it.
    DeferredPathSource* networkPathOpener = nullptr;

    static LinuxPlatform create();

    // Installs the implementations behind AudioEngineHost::shared(),
    // SessionStore::shared(), NetworkMonitor::shared() and CrashReporting.
    // Call once, before anything uses them: a late install ends the process.
    void installProcessWide();

    LinuxPlatform(LinuxPlatform&&) noexcept;
    LinuxPlatform& operator=(LinuxPlatform&&) noexcept;
    ~LinuxPlatform();

private:
    LinuxPlatform();
};

} // namespace vell
