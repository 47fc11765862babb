#pragma once

#include "Platform/KeyEventMonitor.h"

#include <QByteArray>
#include <atomic>
#include <memory>

namespace vell {

class X11Connection;

// The keyboard of the whole X session, watched through XInput2's raw key
// events on a connection and thread of its own (raw events reach a client
// without a grab, so no key is taken from anybody). The modifiers already
// held when watching starts are read with XQueryKeymap. Events are handed to
// the main thread in order.
class X11KeyMonitor final : public KeyEventMonitor {
public:
    // `displayName` empty: the DISPLAY variable.
    explicit X11KeyMonitor(QByteArray displayName = {});
    ~X11KeyMonitor() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

private:
    struct Shared;

    QByteArray m_displayName;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<X11Connection> m_connection;
    bool m_running = false;
};

} // namespace vell
