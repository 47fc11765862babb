#pragma once

#include "Core/AppRelauncher.h"

#include <QStringList>
#include <functional>

namespace vell {

// Starts this executable again and quits: `beforeLaunch` frees the
// single-instance socket first, so the new process becomes the running one.
class ProcessRelauncher final : public AppRelauncher {
public:
    ProcessRelauncher(std::function<void()> beforeLaunch, std::function<void()> afterLaunch);
    bool relaunch() override;

private:
    std::function<void()> m_beforeLaunch;
    std::function<void()> m_afterLaunch;
};

} // namespace vell
