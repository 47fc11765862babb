/*
 * Turns an awaited call's std::exception into a text, so that a caller tests a value instead of
 * catching; anything else thrown passes through.
 */
#include "Dictation/DictationServiceCall.h"

#include "Foundation/Error.h"

namespace vell::dictationfiles {

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> call)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& error) {
        co_return describeException(error);
    }
    co_return std::nullopt;
}

} // namespace vell::dictationfiles
