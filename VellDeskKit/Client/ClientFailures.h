#pragma once

#include "Foundation/APIError.h"
#include "Foundation/TransportError.h"

#include <QVariantMap>
#include <exception>

namespace vell::clientfailures {

// Our own code for "the peer did not answer with HTTP".
inline constexpr int kBadServerResponse = -1011;

TransportError badServerResponse();
TransportError clientGone();
// The networkError of a failed transfer (a TransportError, or anything else).
APIError networkErrorFrom(const std::exception_ptr& failure);
// "path" and "method" (and "retry" on the second attempt), then the caller's
// fields, which win.
QVariantMap transportExtras(const QString& path, const QString& method, bool retry, const QVariantMap& caller);

} // namespace vell::clientfailures
