#pragma once

#include "Foundation/NetworkPathSource.h"

#include <memory>

class QObject;

namespace vell {

// Path updates from QNetworkInformation (NetworkManager or GLib backend).
// Where the backend cannot tell whether the machine is online, or over which
// medium, the interface scan answers instead.
class QtNetworkPathSource final : public NetworkPathSource {
public:
    // Null when no backend with reachability loads.
    static std::unique_ptr<QtNetworkPathSource> create();
    ~QtNetworkPathSource() override;

    void start(Handler handler) override;
    void cancel() override;

private:
    QtNetworkPathSource() = default;
    NetworkPath currentPath() const;

    std::unique_ptr<QObject> m_context;
    Handler m_handler;
};

} // namespace vell
