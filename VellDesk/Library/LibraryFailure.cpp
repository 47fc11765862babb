/*
 * Turns a caught exception into text through the shared formatters: a raw description, or a
 * sentence that depends on the context.
 */
#include "Library/LibraryFailure.h"

#include "Foundation/APIError.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

namespace vell {

QString failureDescription(const std::exception_ptr& error)
{
    return describeExceptionPtr(error);
}

QString failureSentence(const std::exception_ptr& error, UserFacingErrorContext context)
{
    return UserFacingErrorFormatter::message(error, context);
}

} // namespace vell
