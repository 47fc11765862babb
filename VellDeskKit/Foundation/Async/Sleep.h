#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>

namespace vell {

// Waits `duration` on `clock`. Throws CancelledError when `token` is cancelled
// first (also when it already is). Must be awaited on the main thread.
QCoro::Task<void> sleepFor(Clock::Duration duration, CancellationToken token = {}, Clock& clock = Clock::system());

// Waits until `deadline` on `clock`'s time line.
QCoro::Task<void> sleepUntil(Clock::Duration deadline, CancellationToken token = {}, Clock& clock = Clock::system());

} // namespace vell
