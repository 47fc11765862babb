#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace vell {

enum class NetworkInterfaceType { other, wifi, cellular, wiredEthernet, loopback };

// "wifi", "cellular", "wiredEthernet", "loopback" or "other".
QString networkInterfaceTypeName(NetworkInterfaceType type);

// One update of the machine's network path.
struct NetworkPath {
    bool satisfied = false;
    // The usable interfaces, the preferred one first.
    std::vector<NetworkInterfaceType> interfaces;

    friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

// Where path updates come from. `start` is called on the main thread; the
// source delivers the current path shortly after it and then every change,
// from any thread, until `cancel`. A cancelled source can be started again.
class NetworkPathSource {
public:
    using Handler = std::function<void(const NetworkPath&)>;

    virtual ~NetworkPathSource() = default;
    virtual void start(Handler handler) = 0;
    virtual void cancel() = 0;
};

} // namespace vell
