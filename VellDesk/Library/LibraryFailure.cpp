#include "Library/LibraryFailure.h"

#include "Foundation/Error.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

namespace vell {

QString failureDescription(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeException(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString failureSentence(const std::exception_ptr& error, UserFacingErrorContext context)
{
    return UserFacingErrorFormatter::message(error, context);
}

} // namespace vell
