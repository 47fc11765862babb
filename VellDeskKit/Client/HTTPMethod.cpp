/*
 * Translates request methods to and from their wire names through one constexpr table that both
 * directions scan, so the two mappings cannot drift apart. A value with no row yields an empty
 * QByteArray one way and nullopt the other.
 */
#include "Client/HTTPMethod.h"

#include <array>
#include <utility>

namespace vell {

namespace {

constexpr std::array<std::pair<HTTPMethod, const char*>, 5> kMethods { {
    { HTTPMethod::GET, "GET" },
    { HTTPMethod::POST, "POST" },
    { HTTPMethod::PUT, "PUT" },
    { HTTPMethod::PATCH, "PATCH" },
    { HTTPMethod::DELETE, "DELETE" },
} };

} // namespace

QByteArray rawValue(HTTPMethod method)
{
    for (const auto& [candidate, name] : kMethods) {
        if (candidate == method)
            return QByteArray(name);
    }
    return {};
}

std::optional<HTTPMethod> httpMethodFromRaw(QStringView raw)
{
    for (const auto& [method, name] : kMethods) {
        if (raw == QLatin1String(name))
            return method;
    }
    return std::nullopt;
}

} // namespace vell
