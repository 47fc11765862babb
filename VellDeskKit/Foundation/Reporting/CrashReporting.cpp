/*
 * Passes messages, errors and breadcrumbs to an installed backend, but only while that backend is
 * enabled, and scrubs texts and extras on the way. One process-wide state holds the backend, the
 * clock and the rate limiter; install fills it and must come before start, which fixes the backend
 * from then on. Captures get their scope from configureScope and errors their text from
 * describeError. reportRequestFailure sits on top: it sorts a failed request into a breadcrumb or
 * a rate-limited capture, with a key built from the method, the normalized path and the kind of
 * failure.
 */
#include "Foundation/Reporting/CrashReporting.h"

#include "Foundation/APIError.h"
#include "Foundation/ProcessWide.h"
#include "Foundation/Reporting/RateLimiter.h"
#include "Foundation/Reporting/Scrubber.h"
#include "Foundation/TransportError.h"

#include <QJsonDocument>
#include <QStringList>
#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>

namespace vell {

namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration kRateLimitWindow = 300s;
constexpr const char* kWhat = "the crash-reporting backend";

// Extras under these keys are copied to tags as well; they stay in the extras too.
constexpr std::array<QStringView, 7> kTagKeys { u"alert_code", u"provider", u"model", u"platform", u"purpose",
    u"failure_code", u"statusCode" };

// The mutex covers backend, clock and started. The limiter is called without holding it.
struct GatewayState {
    std::mutex mutex;
    std::shared_ptr<CrashReportingBackend> backend;
    Clock* clock = nullptr;
    bool started = false; // from the first start: the backend stays
    RateLimiter limiter { kRateLimitWindow };
};

GatewayState& state()
{
    static GatewayState instance;
    return instance;
}

// Hands out a shared copy, so callers use the backend outside the lock and it stays alive even if
// another is installed meanwhile.
std::shared_ptr<CrashReportingBackend> currentBackend()
{
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    return s.backend;
}

// The backend, when it is running.
std::shared_ptr<CrashReportingBackend> enabledBackend()
{
    auto backend = currentBackend();
    if (backend && backend->isEnabled())
        return backend;
    return nullptr;
}

// Before install has set a clock, the system clock answers.
Clock& currentClock()
{
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    return s.clock ? *s.clock : Clock::system();
}

// Error texts can carry URLs with their query and e-mail addresses.
QString sanitizeDescription(const QString& text)
{
    return Scrubber::redactEmails(Scrubber::stripUrlQueries(text));
}

QString demangledTypeName(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the mangled name is returned rather than nothing.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

QString typeNameOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->typeName();
    return demangledTypeName(error);
}

// The standard textual form of a tag value: numbers and texts as themselves,
// containers as compact JSON.
QString variantDescription(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        break;
    }
    // QVariant has no built-in conversion from std::string to text, so toString would give an
    // empty string here.
    if (value.metaType() == QMetaType::fromType<std::string>())
        return QString::fromStdString(value.value<std::string>());
    return value.toString();
}

// Expects data that has been scrubbed already and scrubs only the message itself.
void breadcrumbWithScrubbedData(
    const QString& category, const QString& message, CrashLevel level, const std::optional<QVariantMap>& scrubbedData)
{
    const auto backend = enabledBackend();
    if (!backend)
        return;
    CrashBreadcrumb breadcrumb;
    breadcrumb.level = level;
    breadcrumb.category = category;
    breadcrumb.message = Scrubber::scrub(message, QStringLiteral("message"));
    breadcrumb.data = scrubbedData;
    breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
    backend->addBreadcrumb(breadcrumb);
}

// Takes raw extras: configureScope scrubs them, and only for a report that passed the limiter.
void captureRateLimited(const std::exception& error, const QString& key, const QVariantMap& extras)
{
    if (!CrashReporting::shouldSend(key))
        return;
    if (const auto backend = enabledBackend())
        backend->captureError(CrashReporting::describeError(error), CrashReporting::configureScope(extras));
}

bool isHexDigits(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// Accepts the 8-4-4-4-12 form in either case: 32 hex digits and 4 dashes make 36 characters. The
// length check comes first because the fixed positions below rely on it.
bool isUuid(QStringView piece)
{
    if (piece.size() != 36)
        return false;
    for (const qsizetype dash : { 8, 13, 18, 23 }) {
        if (piece[dash] != u'-')
            return false;
    }
    return isHexDigits(piece.mid(0, 8)) && isHexDigits(piece.mid(9, 4)) && isHexDigits(piece.mid(14, 4))
        && isHexDigits(piece.mid(19, 4)) && isHexDigits(piece.mid(24, 12));
}

// Six or more ASCII digits count as an id: "123456" does, while "12345" or "v2" stays readable in
// the path.
bool isLongNumber(QStringView piece)
{
    if (piece.size() < 6)
        return false;
    for (const QChar c : piece) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return true;
}

// Upper-case Crockford base 32: digits and letters without I, L, O and U.
bool isCrockfordId(QStringView piece)
{
    if (piece.size() != 26)
        return false;
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool letter = u >= u'A' && u <= u'Z' && u != u'I' && u != u'L' && u != u'O' && u != u'U';
        if (!digit && !letter)
            return false;
    }
    return true;
}

// Rethrowing is the only way to look inside an exception_ptr. A null pointer calls nothing, and
// anything not derived from std::exception arrives as a runtime_error. The reference given to fn
// is valid only during the call.
template <class Fn> void withException(const std::exception_ptr& error, Fn&& fn)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        fn(e);
    } catch (...) {
        fn(std::runtime_error("unknown exception"));
    }
}

} // namespace

// May be called repeatedly until the first start with a name, the last call winning. Only the
// clock's address is kept, so it must outlive its use here.
void CrashReporting::install(std::shared_ptr<CrashReportingBackend> backend, Clock& clock)
{
    auto& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.started)
            refuseLateInstall(kWhat);
        s.backend = std::move(backend);
        s.clock = &clock;
    }
    // Times noted under an earlier clock mean nothing under the new one, so the limiter starts
    // empty.
    s.limiter.clear();
}

void CrashReporting::replaceForTesting(std::shared_ptr<CrashReportingBackend> backend, Clock& clock)
{
    {
        // The lock must be released before install, which takes the same non-recursive mutex and
        // would otherwise deadlock.
        const std::lock_guard lock(state().mutex);
        state().started = false;
    }
    install(std::move(backend), clock);
}

std::shared_ptr<CrashReportingBackend> CrashReporting::backend()
{
    return currentBackend();
}

void CrashReporting::start(const QString& dataSourceName, bool debug)
{
    // The name is used as it is checked: trimmed.
    const QString name = dataSourceName.trimmed();
    // A blank name leaves reporting off and does not set started, so a backend can still be
    // installed later.
    if (name.isEmpty())
        return;
    std::shared_ptr<CrashReportingBackend> backend;
    {
        auto& s = state();
        const std::lock_guard lock(s.mutex);
        if (!s.backend)
            refuseUseBeforeInstall(kWhat);
        // Set before the backend is called and even when it already runs, so install is refused
        // from this point on.
        s.started = true;
        backend = s.backend;
    }
    // Checked outside the lock; a repeated start leaves a running backend with its first options.
    if (backend->isEnabled())
        return;
    CrashReportingOptions options;
    options.dataSourceName = name;
    options.debug = debug;
    options.tracesSampleRate = 0.1;
    options.profilesSampleRate = 0.1;
    options.autoSessionTracking = true;
    // Failed requests are reported through reportRequestFailure, which scrubs them and limits
    // their rate.
    options.captureFailedRequests = false;
    options.appHangTracking = false;
    options.sendDefaultPii = false;
    options.environment = QStringLiteral("production");
    backend->start(options);
}

bool CrashReporting::isEnabled()
{
    return enabledBackend() != nullptr;
}

void CrashReporting::setUser(const QString& userId)
{
    if (const auto backend = enabledBackend())
        backend->setUser(userId);
}

void CrashReporting::clearUser()
{
    if (const auto backend = enabledBackend())
        backend->setUser(std::nullopt);
}

void CrashReporting::addBreadcrumb(
    const QString& category, const QString& message, Level level, const std::optional<Extras>& data)
{
    if (!isEnabled())
        return;
    // Absent data stays absent instead of turning into an empty map.
    std::optional<QVariantMap> scrubbed;
    if (data)
        scrubbed = Scrubber::scrubExtras(*data);
    breadcrumbWithScrubbedData(category, message, level, scrubbed);
}

void CrashReporting::captureMessage(const QString& message, Level level, const std::optional<Extras>& extras)
{
    const auto backend = enabledBackend();
    if (!backend)
        return;
    CrashScope scope;
    scope.setLevel(level);
    const CrashScope configured = configureScope(extras);
    // Only extras and tags are taken over; assigning the whole configured scope would lose the
    // level set above.
    scope.extras = configured.extras;
    scope.tags = configured.tags;
    backend->captureMessage(Scrubber::scrub(message, QStringLiteral("message")), scope);
}

void CrashReporting::captureMessageRateLimited(
    const QString& message, const QString& rateLimitKey, Level level, const std::optional<Extras>& extras)
{
    // Asked before the limiter, so messages dropped while reporting is off do not touch the limit
    // for their key.
    if (!isEnabled())
        return;
    if (!shouldSend(rateLimitKey))
        return;
    captureMessage(message, level, extras);
}

void CrashReporting::captureError(const std::exception& error, const std::optional<Extras>& extras)
{
    if (const auto backend = enabledBackend())
        backend->captureError(describeError(error), configureScope(extras));
}

void CrashReporting::captureError(const std::exception_ptr& error, const std::optional<Extras>& extras)
{
    withException(error, [&](const std::exception& e) { captureError(e, extras); });
}

void CrashReporting::captureErrorRateLimited(
    const std::exception& error, const QString& rateLimitKey, const std::optional<Extras>& extras)
{
    if (!shouldSend(rateLimitKey))
        return;
    captureError(error, extras);
}

// Expected failures (unauthorized, a status below 500, cancellation, timeout) only leave a
// breadcrumb; the rest are captured, limited by key. The type of the error decides first, then its
// kind or code.
void CrashReporting::reportRequestFailure(
    const QString& method, const QString& path, const std::exception& error, const std::optional<Extras>& extras)
{
    const QString normalized = normalizedPath(path);
    // A copy of the caller's extras; the inserts below replace a "method" or "path" the caller may
    // have given.
    Extras reportExtras = extras.value_or(Extras {});
    reportExtras.insert(QStringLiteral("method"), method);
    reportExtras.insert(QStringLiteral("path"), normalized);
    // A get of "/v1/items/123456" gives "request:GET:/v1/items/:id:", so requests for different
    // ids share one limit. Each branch appends its own ending, such as "http_503".
    const QString key
        = QStringLiteral("request:") + method.toUpper() + QLatin1Char(':') + normalized + QLatin1Char(':');

    // Holds reportExtras by reference, so entries inserted after this line but before the call are
    // included.
    const auto breadcrumb = [&](const QString& message) {
        if (isEnabled()) {
            breadcrumbWithScrubbedData(
                QStringLiteral("api"), message, CrashLevel::warning, Scrubber::scrubExtras(reportExtras));
        }
    };

    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        switch (api->kind()) {
        case APIError::Kind::unauthorized:
            breadcrumb(QStringLiteral("request unauthorized"));
            return;
        case APIError::Kind::httpError:
            // This key is among kTagKeys, so for a captured error the status can also become a
            // tag.
            reportExtras.insert(QStringLiteral("statusCode"), api->statusCode());
            // 404 leaves a breadcrumb, 503 is captured under a key ending in "http_503", so each
            // server status has its own limit.
            if (api->statusCode() < 500)
                breadcrumb(QStringLiteral("request failed"));
            else
                captureRateLimited(
                    *api, key + QStringLiteral("http_") + QString::number(api->statusCode()), reportExtras);
            return;
        case APIError::Kind::networkError:
            if (const auto code = api->networkErrorCode())
                reportExtras.insert(QStringLiteral("urlErrorCode"), *code);
            captureRateLimited(*api, key + QStringLiteral("network"), reportExtras);
            return;
        // These three kinds share the ending "client" and therefore one limit for each method and
        // path.
        case APIError::Kind::decodingError:
        case APIError::Kind::invalidURL:
        case APIError::Kind::noData:
            captureRateLimited(*api, key + QStringLiteral("client"), reportExtras);
            return;
        }
        return;
    }
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        reportExtras.insert(QStringLiteral("urlErrorCode"), transport->networkErrorCode());
        // Cancellation is tested before the timeout, and only what is neither gets captured, with
        // a separate limit for each error code.
        if (transport->isCancellation())
            breadcrumb(QStringLiteral("request cancelled"));
        else if (transport->isTimeout())
            breadcrumb(QStringLiteral("request timed out"));
        else
            captureRateLimited(*transport,
                key + QStringLiteral("url_") + QString::number(transport->networkErrorCode()), reportExtras);
        return;
    }
    // For other errors the type name ends the key, so different types on the same path do not
    // suppress each other.
    captureRateLimited(error, key + typeNameOf(error), reportExtras);
}

void CrashReporting::reportRequestFailure(
    const QString& method, const QString& path, const std::exception_ptr& error, const std::optional<Extras>& extras)
{
    withException(error, [&](const std::exception& e) { reportRequestFailure(method, path, e, extras); });
}

QString CrashReporting::scrub(const QString& value, const QString& fieldName)
{
    return Scrubber::scrub(value, fieldName);
}

CrashReporting::Extras CrashReporting::scrubExtras(const Extras& extras)
{
    return Scrubber::scrubExtras(extras);
}

// Replaces a piece only when the whole of it looks like an id: "/v1/items/123456/notes" becomes
// "/v1/items/:id/notes", but "item-123456" stays.
QString CrashReporting::normalizedPath(const QString& path)
{
    // Empty parts are kept so that leading, trailing and doubled slashes survive the join.
    QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (auto& piece : pieces) {
        if (!piece.isEmpty() && (isUuid(piece) || isLongNumber(piece) || isCrockfordId(piece)))
            piece = QStringLiteral(":id");
    }
    return pieces.join(QLatin1Char('/'));
}

bool CrashReporting::shouldSend(const QString& key, Clock::Duration now)
{
    return state().limiter.shouldSend(key, now);
}

// Reads the time from the installed clock, so a replaced clock also drives the rate limit.
bool CrashReporting::shouldSend(const QString& key)
{
    return shouldSend(key, currentClock().now());
}

// Without extras the scope stays empty. No level is set here; captureMessage adds its own.
CrashScope CrashReporting::configureScope(const std::optional<Extras>& extras)
{
    CrashScope scope;
    if (!extras)
        return scope;
    const QVariantMap scrubbed = Scrubber::scrubExtras(*extras);
    for (auto it = scrubbed.cbegin(); it != scrubbed.cend(); ++it)
        scope.setExtra(it.key(), it.value());
    for (const auto tagKey : kTagKeys) {
        // Tags are looked up in the scrubbed map, so a tag never carries a raw value that the
        // extras hide.
        const auto found = scrubbed.constFind(tagKey.toString());
        if (found != scrubbed.cend())
            scope.setTag(found.key(), variantDescription(found.value()));
    }
    return scope;
}

// Tries the most specific type first: APIError, then the program's own Error, then any
// std::exception by its demangled type name and what().
CrashErrorInfo CrashReporting::describeError(const std::exception& error)
{
    CrashErrorInfo info;
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        info.typeName = api->typeName();
        info.code = api->code();
        switch (api->kind()) {
        case APIError::Kind::httpError:
            // The message is the server's own text: only its length and hash go out.
            info.description = QStringLiteral("Server error (%1)").arg(api->statusCode());
            // A missing or empty server text leaves just the status, as in "Server error (503)".
            if (api->message() && !api->message()->isEmpty())
                info.description += QStringLiteral(": ") + Scrubber::scrub(*api->message(), QStringLiteral("detail"));
            break;
        default:
            info.description = sanitizeDescription(api->localizedDescription());
            break;
        }
        return info;
    }
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        info.typeName = own->typeName();
        info.code = own->code();
        info.description = sanitizeDescription(own->localizedDescription());
        return info;
    }
    // No code is set for foreign exceptions, so info.code keeps its initial value.
    info.typeName = demangledTypeName(error);
    info.description = sanitizeDescription(QString::fromUtf8(error.what()));
    return info;
}

} // namespace vell
