#pragma once

#include <QCoroTask>

namespace vell {

// Runs a task to its end with nobody awaiting it, as menu commands and
// handlers start their work; a failure that escapes is logged, never thrown.
void startDetached(QCoro::Task<void> task);

} // namespace vell
