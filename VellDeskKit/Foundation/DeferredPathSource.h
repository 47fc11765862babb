#pragma once

#include "Foundation/NetworkPathSource.h"

#include <functional>
#include <memory>

namespace vell {

// A path source made only once the owner opens it: the system's source loads
// the network-information plugin and its libraries, which an application may
// rather do after its first window is on screen. A start before the open is
// held and handed to the source as it is made; a cancel before it drops the
// held start. Main thread, like every source's start and cancel.
class DeferredPathSource final : public NetworkPathSource {
public:
    using Factory = std::function<std::unique_ptr<NetworkPathSource>()>;

    explicit DeferredPathSource(Factory factory);
    ~DeferredPathSource() override;

    // Makes the source (once) and starts it when a start is held.
    void open();
    bool isOpen() const { return m_opened; }

    void start(Handler handler) override;
    void cancel() override;

private:
    Factory m_factory;
    std::unique_ptr<NetworkPathSource> m_source;
    bool m_opened = false;
    Handler m_pending;
};

} // namespace vell
