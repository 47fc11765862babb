#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace vell {

// Severity levels of the crash reporter.
enum class CrashLevel { debug, info, warning, error, fatal };

QString crashLevelName(CrashLevel level);

// What the reporter is started with.
struct CrashReportingOptions {
    QString dataSourceName;
    bool debug = false;
    double tracesSampleRate = 0.1;
    double profilesSampleRate = 0.1;
    bool autoSessionTracking = true;
    bool captureFailedRequests = false;
    bool appHangTracking = false;
    bool sendDefaultPii = false;
    QString environment;
};

struct CrashBreadcrumb {
    CrashLevel level = CrashLevel::info;
    QString category;
    QString message;
    std::optional<QVariantMap> data;
    QDateTime timestamp;
};

// Applied to one captured event: its level (when set), extra values and tags
// (in the order they were set).
struct CrashScope {
    std::optional<CrashLevel> level;
    QVariantMap extras;
    QList<QPair<QString, QString>> tags;

    void setLevel(CrashLevel value) { level = value; }
    void setExtra(const QString& key, const QVariant& value) { extras.insert(key, value); }
    void setTag(const QString& key, const QString& value);
};

// A captured error as it reaches the reporter: never the error object itself,
// only its type name, case code and a scrubbed description.
struct CrashErrorInfo {
    QString typeName;
    int code = -1;
    QString description;
};

// The crash-and-usage reporting client behind the gateway. Implementations
// must be safe to call from any thread and must never throw to the caller.
class CrashReportingBackend {
public:
    virtual ~CrashReportingBackend() = default;

    // Starts reporting; afterwards `isEnabled()` is true when it runs.
    virtual void start(const CrashReportingOptions& options) = 0;
    virtual bool isEnabled() const = 0;

    // Sets the user (an id only), or removes it when `userId` is empty.
    virtual void setUser(const std::optional<QString>& userId) = 0;

    // Kept and attached to later events.
    virtual void addBreadcrumb(const CrashBreadcrumb& breadcrumb) = 0;

    // One event per call.
    virtual void captureMessage(const QString& message, const CrashScope& scope) = 0;
    virtual void captureError(const CrashErrorInfo& error, const CrashScope& scope) = 0;
};

} // namespace vell
