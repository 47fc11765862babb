#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/NetworkPathSource.h"

#include <QHostAddress>
#include <QList>
#include <chrono>
#include <functional>
#include <optional>

namespace vell {

// A path source for machines where no QNetworkInformation backend loads: it
// scans the network interfaces every few seconds and reports the path when it
// changes (and once after each start).
class InterfaceScanPathSource final : public NetworkPathSource {
public:
    // What the scan needs of one interface.
    struct InterfaceInfo {
        NetworkInterfaceType type = NetworkInterfaceType::other;
        bool up = false;
        bool running = false;
        QList<QHostAddress> addresses;
    };
    using Scanner = std::function<std::vector<InterfaceInfo>()>;

    static constexpr std::chrono::seconds kScanInterval { 5 };

    explicit InterfaceScanPathSource(Clock& clock = Clock::system(), Scanner scanner = {});
    ~InterfaceScanPathSource() override;

    void start(Handler handler) override;
    void cancel() override;

    // The path these interfaces give: satisfied when an interface other than
    // loopback is up and running with an address beyond its own link; the
    // usable interfaces listed in their order.
    static NetworkPath pathFrom(const std::vector<InterfaceInfo>& interfaces);
    // This machine's interfaces.
    static std::vector<InterfaceInfo> systemInterfaces();

private:
    void scan();
    void scheduleNext(Clock::Duration delay);

    Clock& m_clock;
    Scanner m_scanner;
    Handler m_handler;
    Clock::TimerId m_timer = 0;
    std::optional<NetworkPath> m_last;
};

} // namespace vell
