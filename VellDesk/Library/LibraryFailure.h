#pragma once

#include "Foundation/Text/UserFacingErrorContext.h"

#include <QString>
#include <exception>

namespace vell {

// The description of a caught failure, for log lines (never shown).
QString failureDescription(const std::exception_ptr& error);
// The sentence shown for a caught failure in `context`.
QString failureSentence(const std::exception_ptr& error, UserFacingErrorContext context);

} // namespace vell
