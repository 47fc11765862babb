#pragma once

#include "Foundation/Error.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace vell::dictationfiles {

// Awaits a call to the service, dropping its reply; none when it succeeded,
// else the description of its failure (for the store's log line).
template <class Reply> QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<Reply> call)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& error) {
        co_return describeException(error);
    }
    co_return std::nullopt;
}

} // namespace vell::dictationfiles
