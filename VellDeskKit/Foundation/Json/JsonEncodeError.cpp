/*
 * Carries an encoding failure's reason, with no path, and converts it from UTF-8 when described.
 */
#include "Foundation/Json/JsonEncodeError.h"

namespace vell::json {

EncodeError::EncodeError(std::string reason)
    : m_reason(std::move(reason))
{
}

QString EncodeError::localizedDescription() const
{
    return QString::fromStdString(m_reason);
}

QString EncodeError::typeName() const
{
    return QStringLiteral("EncodeError");
}

} // namespace vell::json
