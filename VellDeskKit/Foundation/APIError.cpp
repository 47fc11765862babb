/*
 * Builds the API's error values and answers questions about them. The factories read everything
 * they need from a wrapped exception up front: its description and, for network errors, a pointer
 * to the TransportError inside it. The later queries on cancellation, timeout and numeric code all
 * go through transportError(), so they give false or nothing for the other kinds.
 */
#include "Foundation/APIError.h"

#include "Foundation/TransportError.h"

namespace vell {

QString describeExceptionPtr(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        // An exception_ptr can only be inspected by rethrowing it; exceptions not derived from
        // std::exception end in the catch-all.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeException(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

const TransportError* findTransportError(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        // The exception object lives as long as the exception_ptr holding it.
        return &transport;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

APIError APIError::decodingError(std::exception_ptr underlying)
{
    APIError error(Kind::decodingError);
    error.m_underlyingDescription = describeExceptionPtr(underlying);
    error.m_underlying = std::move(underlying);
    return error;
}

APIError APIError::httpError(int statusCode, std::optional<QString> message)
{
    APIError error(Kind::httpError);
    error.m_statusCode = statusCode;
    error.m_message = std::move(message);
    return error;
}

APIError APIError::networkError(std::exception_ptr underlying)
{
    APIError error(Kind::networkError);
    error.m_underlyingDescription = describeExceptionPtr(underlying);
    // Both reads must come before the move below, which leaves `underlying` null. m_transport
    // points into the exception that m_underlying keeps alive; copies of this error share that
    // exception, so their pointer stays valid as well.
    error.m_transport = findTransportError(underlying);
    error.m_underlying = std::move(underlying);
    return error;
}

APIError APIError::networkError(const TransportError& underlying)
{
    // Wraps a copy, so the caller's object need not outlive this error.
    return networkError(std::make_exception_ptr(underlying));
}

const TransportError* APIError::transportError() const
{
    return kind() == Kind::networkError ? m_transport : nullptr;
}

std::optional<int> APIError::networkErrorCode() const
{
    if (const auto* transport = transportError())
        return transport->networkErrorCode();
    return std::nullopt;
}

bool APIError::isCancellation() const
{
    const auto* transport = transportError();
    return transport && transport->isCancellation();
}

bool APIError::isTimeout() const
{
    const auto* transport = transportError();
    return transport && transport->isTimeout();
}

QString APIError::uploadErrorCode() const
{
    if (kind() == Kind::httpError && m_statusCode == 413)
        return QStringLiteral("file_too_large");
    return QStringLiteral("upload_failed");
}

QString APIError::localizedDescription() const
{
    switch (kind()) {
    case Kind::decodingError:
        return QStringLiteral("Failed to parse server response: ") + m_underlyingDescription;
    case Kind::httpError:
        // An empty message counts as none: httpError(500, "") reads "Server error (500)".
        if (m_message && !m_message->isEmpty())
            return *m_message;
        return QStringLiteral("Server error (%1)").arg(m_statusCode);
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_underlyingDescription;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL.");
    case Kind::noData:
        return QStringLiteral("No data received from server.");
    case Kind::unauthorized:
        return QStringLiteral("Session expired. Please log in again.");
    }
    // Reached only if kind() holds a value outside the enumerators.
    return {};
}

} // namespace vell
