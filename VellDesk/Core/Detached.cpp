#include "Core/Detached.h"

#include "Core/ShellLog.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Error.h"

namespace vell {

namespace {
QCoro::Task<void> runToEnd(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const CancelledError&) {
        // Cancelled on purpose (a stop, a sign-out, the application's end): nothing failed.
        qCInfo(shelllog::lifecycle, "[AppLifecycle] background task cancelled");
    } catch (const std::exception& error) {
        qCWarning(
            shelllog::lifecycle, "[AppLifecycle] background task failed: %s", qUtf8Printable(describeException(error)));
    } catch (...) {
        qCWarning(shelllog::lifecycle, "[AppLifecycle] background task failed");
    }
}
} // namespace

void startDetached(QCoro::Task<void> task)
{
    // The wrapper's frame stays alive until it finishes, with or without its Task.
    [[maybe_unused]] auto running = runToEnd(std::move(task));
}

} // namespace vell
