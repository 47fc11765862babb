#pragma once

#include "Foundation/KindedError.h"

#include <QString>
#include <exception>
#include <optional>

namespace vell {

class TransportError;

enum class APIErrorKind {
    decodingError, // a reply body did not decode; carries the underlying error
    httpError, // status outside 200-299; status code and the server's message, if any
    networkError, // the transport failed or the reply was not HTTP; carries the underlying error
    invalidURL,
    noData,
    unauthorized,
};

// The error of every back-end call. Six cases, in this order; `code()` is the
// case's index.
class APIError final : public KindedError<APIErrorKind> {
public:
    static APIError decodingError(std::exception_ptr underlying);
    static APIError httpError(int statusCode, std::optional<QString> message = std::nullopt);
    static APIError networkError(std::exception_ptr underlying);
    static APIError networkError(const TransportError& underlying);
    static APIError invalidURL() { return APIError(Kind::invalidURL); }
    static APIError noData() { return APIError(Kind::noData); }
    static APIError unauthorized() { return APIError(Kind::unauthorized); }

    // httpError only; 0 for the other cases.
    int statusCode() const { return m_statusCode; }
    // httpError only: the server's message as given (may be empty).
    const std::optional<QString>& message() const { return m_message; }

    // decodingError and networkError: the wrapped error (may be null) and its
    // description, taken when the error was made.
    const std::exception_ptr& underlying() const { return m_underlying; }
    const QString& underlyingDescription() const { return m_underlyingDescription; }

    // networkError wrapping a TransportError: that error; else null. Points
    // into the wrapped exception, valid as long as this error is.
    const TransportError* transportError() const;
    // The wrapped transport failure's numeric code, when there is one.
    std::optional<int> networkErrorCode() const;
    bool isCancellation() const;
    bool isTimeout() const;

    // Classifies a failed upload: "file_too_large" for httpError 413 whatever
    // its message, "upload_failed" for everything else.
    QString uploadErrorCode() const;

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("APIError"); }

private:
    explicit APIError(Kind kind)
        : KindedError(kind)
    {
    }

    int m_statusCode = 0;
    std::optional<QString> m_message;
    std::exception_ptr m_underlying;
    QString m_underlyingDescription;
    const TransportError* m_transport = nullptr;
};

// Describes the exception held by `error`; empty for a null pointer.
QString describeExceptionPtr(const std::exception_ptr& error);

} // namespace vell
