#pragma once

#include "Agent/DesktopActionRouter.h"
#include "Agent/DesktopActuator.h"
#include "Models/DesktopActionQueue.h"

#include <memory>

namespace vell {

// Performs one queued action: plans it, guards what acts on the application
// in front, drives the actuator and sums up the result. Never fails.
class DesktopActionExecutor final {
public:
    DesktopActionExecutor(DesktopActionRouter router, std::shared_ptr<DesktopActuator> actuator);

    QCoro::Task<DesktopActuationOutcome> execute(DesktopActionItem item) const;
    // An outcome when `verb` must not go ahead on the application in front.
    QCoro::Task<std::optional<DesktopActuationOutcome>> checkTarget(std::string verb) const;

    const DesktopActionRouter& router() const { return m_router; }

private:
    DesktopActionRouter m_router;
    std::shared_ptr<DesktopActuator> m_actuator;
};

} // namespace vell
