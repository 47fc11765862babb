#pragma once

#include <QString>

namespace vell {

// Makes an id from outside one encoded path segment: every byte outside the
// unreserved set is percent-encoded, "/" included, so an id can never climb
// out of its place in the path. "." and ".." are refused with
// APIError::invalidURL before any request is built.
QString pathSegment(const QString& id);

} // namespace vell
