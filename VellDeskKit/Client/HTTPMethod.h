#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace vell {

// The request methods the client sends; the raw value is the upper-case name
// and is what goes on the wire.
enum class HTTPMethod { GET, POST, PUT, PATCH, DELETE };

QByteArray rawValue(HTTPMethod method);

// Exactly the five upper-case names; anything else (also "get") is no method.
std::optional<HTTPMethod> httpMethodFromRaw(QStringView raw);

} // namespace vell
