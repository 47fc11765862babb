#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Reporting/CrashReportingBackend.h"

#include <QString>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>

namespace vell {

// The program's only way to the crash reporter: starting it, naming the user,
// breadcrumbs, captures with extras and tags, per-key rate limits and reports
// of failed back-end requests. Every text is scrubbed of personal data before
// it is handed over (see Scrubber).
//
// Every function is synchronous and may be called from any thread. Until a
// successful `start` the reporter is not enabled and every operation does
// nothing, except that rate-limited error captures and request-failure
// reports still record the keys they let through.
class CrashReporting final {
public:
    using Level = CrashLevel;
    using Extras = QVariantMap;

    CrashReporting() = delete;

    // Who answers the reporter's operations, and the clock the rate limiter
    // reads; also empties the rate-limit table. The composition root installs
    // the spool backend before `start`: installing after a start, or starting
    // before an install, ends the process with a message.
    static void install(std::shared_ptr<CrashReportingBackend> backend, Clock& clock = Clock::system());
    // For tests, which give every case a fresh recording backend: installs
    // even after a start.
    static void replaceForTesting(std::shared_ptr<CrashReportingBackend> backend, Clock& clock = Clock::system());
    static std::shared_ptr<CrashReportingBackend> backend();

    // Starts the reporter unless the data-source name is blank.
    static void start(const QString& dataSourceName, bool debug = false);
    static bool isEnabled();

    static void setUser(const QString& userId);
    static void clearUser();

    static void addBreadcrumb(const QString& category, const QString& message, Level level = Level::info,
        const std::optional<Extras>& data = std::nullopt);

    static void captureMessage(const QString& message, Level level, const std::optional<Extras>& extras = std::nullopt);
    static void captureMessageRateLimited(const QString& message, const QString& rateLimitKey, Level level,
        const std::optional<Extras>& extras = std::nullopt);

    // Sends the error's type name, case code and scrubbed description; never
    // the server's raw text or a URL with its query.
    static void captureError(const std::exception& error, const std::optional<Extras>& extras = std::nullopt);
    static void captureError(const std::exception_ptr& error, const std::optional<Extras>& extras = std::nullopt);
    static void captureErrorRateLimited(
        const std::exception& error, const QString& rateLimitKey, const std::optional<Extras>& extras = std::nullopt);

    // Classifies a failed back-end request: breadcrumbs for expected failures
    // (401, other 4xx, cancellations and time-outs), rate-limited captures
    // grouped by "request:METHOD:/normalised/path:cause" for the rest.
    static void reportRequestFailure(const QString& method, const QString& path, const std::exception& error,
        const std::optional<Extras>& extras = std::nullopt);
    static void reportRequestFailure(const QString& method, const QString& path, const std::exception_ptr& error,
        const std::optional<Extras>& extras = std::nullopt);

    static QString scrub(const QString& value, const QString& fieldName = {});
    static Extras scrubExtras(const Extras& extras);

    // The path with identifier segments (UUIDs, 6+ digits, 26-character
    // Crockford base-32 ids) replaced by ":id".
    static QString normalizedPath(const QString& path);

    // Whether `key` may be reported at `now` (the installed clock's time):
    // one per key per 300 seconds, counted from the last let-through.
    static bool shouldSend(const QString& key, Clock::Duration now);
    static bool shouldSend(const QString& key);

    // The event's scope for these extras: scrubbed extras, then the tag keys
    // that are present, in their fixed order, with the scrubbed values as text.
    static CrashScope configureScope(const std::optional<Extras>& extras);

    // What a captured error reports of itself.
    static CrashErrorInfo describeError(const std::exception& error);
};

} // namespace vell
