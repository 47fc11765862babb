#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vell::dictationfiles {

// Awaits a call to the service; none when it succeeded, else the
// description of its failure (for the store's log line).
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> call);

} // namespace vell::dictationfiles
