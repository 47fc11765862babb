/*
 * Builds the error values and report fields for transfers that fail below the level of an HTTP
 * status.
 */
#include "Client/ClientFailures.h"

#include <QNetworkReply>

namespace vell::clientfailures {

TransportError badServerResponse()
{
    return TransportError(kBadServerResponse, QStringLiteral("The server's reply was not an HTTP reply."));
}

TransportError clientGone()
{
    return TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("The client was closed."),
        TransportError::Reason::cancelled);
}

APIError networkErrorFrom(const std::exception_ptr& failure)
{
    // Rethrowing is how the type inside an exception_ptr is found. The pointer must not be null,
    // as std::rethrow_exception requires.
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& transport) {
        return APIError::networkError(transport);
    } catch (...) {
        return APIError::networkError(std::current_exception());
    }
}

QVariantMap transportExtras(const QString& path, const QString& method, bool retry, const QVariantMap& caller)
{
    QVariantMap extras { { QStringLiteral("path"), path }, { QStringLiteral("method"), method } };
    if (retry)
        extras.insert(QStringLiteral("retry"), true);
    // insert() replaces an existing key, so this loop has to run last for a caller's "path" to win
    // over ours.
    for (auto it = caller.begin(); it != caller.end(); ++it)
        extras.insert(it.key(), it.value());
    return extras;
}

} // namespace vell::clientfailures
