/*
 * Turns an id into UTF-8 and percent-encodes it, so "a/b" becomes "a%2Fb".
 */
#include "Client/PathSegment.h"

#include "Foundation/APIError.h"

#include <QByteArray>

namespace vell {

QString pathSegment(const QString& id)
{
    // Encoding leaves dots unchanged, so these two must be refused here.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw APIError::invalidURL();
    return QString::fromLatin1(id.toUtf8().toPercentEncoding());
}

} // namespace vell
