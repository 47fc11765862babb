/*
 * Builds the error for being offline and finds an exception's type name for logs by rethrowing it
 * and seeing which handler catches it.
 */
#include "Realtime/RealtimeNetworkError.h"

#include "Foundation/TransportError.h"

namespace vell {

APIError notConnectedToInternetError()
{
    // The negative code is the platform's "not connected to the internet".
    return APIError::networkError(
        TransportError(-1009, QStringLiteral("The Internet connection appears to be offline.")));
}

QString errorTypeName(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.typeName();
    } catch (const std::exception&) {
        return QStringLiteral("std::exception");
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace vell
