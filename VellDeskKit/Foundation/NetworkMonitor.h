#pragma once

#include "Foundation/Async/SendableAtomic.h"
#include "Foundation/NetworkPathSource.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

class SerialQueue;

// Watches the machine's network path and calls back whenever connectivity
// comes back, including the first connected update after start. Every update
// without connectivity is logged on the "network" logger and left as a
// breadcrumb; so is every regain.
//
// Path updates and the callback run on the monitor's own serial queue
// "is.dumari.velldesk.network-monitor", never on the main thread: a callback
// that needs the main thread hops there itself. The signals, for screens, are
// emitted on the main thread. `start` and `stop` are called on the main
// thread; `isConnected` may be read from any thread.
class NetworkMonitor final : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    // Runs one job on the monitor's queue.
    using Executor = std::function<void(std::function<void()>)>;

    // The process's monitor, created on first use, on the path source the
    // composition root installed with `installSharedPathSource` (made on the
    // main thread: QNetworkInformation lives on the thread that loads it).
    // Using it before that, or installing after first use, ends the process
    // with a message.
    static NetworkMonitor& shared();
    static void installSharedPathSource(std::unique_ptr<NetworkPathSource> source);

    // A monitor over `source` (null: the system's, made by the first start);
    // updates run through `executor` (by default the monitor's own serial queue).
    explicit NetworkMonitor(
        std::unique_ptr<NetworkPathSource> source, Executor executor = {}, QObject* parent = nullptr);
    ~NetworkMonitor() override;

    // Starts watching; a second start while running is refused and logged.
    void start(Callback onChange);
    void stop();

    bool isConnected() const { return m_core->connected.load(); }
    void setConnected(bool connected) { m_core->connected.store(connected); }
    bool isStarted() const { return m_core->started.load(); }

Q_SIGNALS:
    // An update found no connectivity (every such update, like the log line).
    void connectivityLost();
    // Connectivity came back, including the first connected update after a
    // start: when the callback runs.
    void connectivityRestored();

private:
    struct Core {
        SendableAtomic<bool> connected { false };
        SendableAtomic<bool> started { false };
        SendableAtomic<std::shared_ptr<const Callback>> callback;
        // Read and cleared on the main thread only.
        NetworkMonitor* owner = nullptr;
    };

    // Emits `signal` on the main thread, unless the monitor is gone by then.
    static void emitOnMainThread(const std::weak_ptr<Core>& core, void (NetworkMonitor::*signal)());

    static void handlePath(
        const std::weak_ptr<Core>& core, SendableAtomic<bool>& previousSatisfied, const NetworkPath& path);

    std::shared_ptr<Core> m_core;
    std::unique_ptr<SerialQueue> m_queue;
    Executor m_executor;
    std::unique_ptr<NetworkPathSource> m_source;
    // Set when the handler installed by the last start is retired.
    std::shared_ptr<SendableAtomic<bool>> m_retired;
};

// The path source of this machine: QNetworkInformation's default backend when
// one loads, else a periodic scan of the network interfaces.
std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource();

} // namespace vell
