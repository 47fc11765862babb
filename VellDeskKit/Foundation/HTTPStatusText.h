#pragma once

#include <QString>

namespace vell {

// The standard reason phrase of an HTTP status with every word capitalised
// ("Not Found", "Internal Server Error"). Qt keeps only what the server sent,
// and nothing at all on HTTP/2, so the client keeps its own table. A status
// outside the table reads by its class ("Client Error", "Server Error", ...).
QString standardReasonPhrase(int statusCode);

} // namespace vell
