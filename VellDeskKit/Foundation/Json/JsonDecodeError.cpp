/*
 * Joins a decoding failure's path and reason into one message, which the localized description
 * returns as a QString.
 */
#include "Foundation/Json/JsonDecodeError.h"

namespace vell::json {

DecodeError::DecodeError(Kind kind, std::string path, std::string reason)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

std::string DecodeError::message() const
{
    // Without this check a failure at the root would begin with ": ".
    if (m_path.empty())
        return m_reason;
    return m_path + ": " + m_reason;
}

QString DecodeError::localizedDescription() const
{
    return QString::fromStdString(message());
}

QString DecodeError::typeName() const
{
    return QStringLiteral("DecodeError");
}

} // namespace vell::json
