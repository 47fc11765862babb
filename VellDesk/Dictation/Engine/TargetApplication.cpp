#include "Dictation/Engine/TargetApplication.h"

#include "Platform/AccessibilityReader.h"

namespace vell {

QCoro::Task<std::optional<TargetApplication>> captureFrontApplication(
    DesktopSession& session, AccessibilityReader& accessibility)
{
    std::optional<DesktopWindow> window = co_await session.activeWindow();
    if (!window)
        co_return std::nullopt;
    TargetApplication target;
    target.window = *window;
    target.bundleID = !window->applicationId.isEmpty() ? window->applicationId
        : !window->className.isEmpty()                 ? window->className
                                                       : window->classInstance;
    if (window->processId) {
        std::optional<QString> name = co_await accessibility.applicationName(*window->processId);
        if (name)
            target.name = *name;
    }
    if (target.name.isEmpty())
        target.name = window->className;
    co_return target;
}

} // namespace vell
