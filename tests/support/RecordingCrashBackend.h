#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Reporting/CrashReportingBackend.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace vell::test {

// A crash reporter that keeps everything it is handed, for assertions.
// Thread-safe; accessors return copies.
class RecordingCrashBackend final : public CrashReportingBackend {
public:
    struct Message {
        QString message;
        CrashScope scope;
    };
    struct CapturedError {
        CrashErrorInfo error;
        CrashScope scope;
    };

    // Installs a fresh backend as the gateway's (emptying the rate-limit
    // table), started with a non-blank data-source name unless `started` is false.
    static std::shared_ptr<RecordingCrashBackend> install(bool started = true, Clock& clock = Clock::system());

    void start(const CrashReportingOptions& options) override;
    bool isEnabled() const override;
    void setUser(const std::optional<QString>& userId) override;
    void addBreadcrumb(const CrashBreadcrumb& breadcrumb) override;
    void captureMessage(const QString& message, const CrashScope& scope) override;
    void captureError(const CrashErrorInfo& error, const CrashScope& scope) override;

    int startCount() const;
    std::optional<CrashReportingOptions> options() const;
    std::optional<QString> userId() const;
    QList<CrashBreadcrumb> breadcrumbs() const;
    QList<CrashBreadcrumb> breadcrumbs(const QString& category) const;
    QList<Message> messages() const;
    QList<CapturedError> errors() const;
    // Nothing captured and no breadcrumbs.
    bool isEmpty() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    int m_startCount = 0;
    std::optional<CrashReportingOptions> m_options;
    std::optional<QString> m_userId;
    QList<CrashBreadcrumb> m_breadcrumbs;
    QList<Message> m_messages;
    QList<CapturedError> m_errors;
};

} // namespace vell::test
