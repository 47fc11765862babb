#pragma once

#include "Foundation/Reporting/CrashReportingBackend.h"

#include <QString>
#include <atomic>
#include <deque>
#include <mutex>

namespace vell {

// The Linux crash reporter: appends every captured event, with the user id and
// the breadcrumbs recorded before it, as one JSON line to a spool file (0600,
// in a folder 0700). Breadcrumbs are kept in memory, the newest 100. The file
// is rotated to "<name>.1" once it passes 4 MiB, so it never grows without
// bound. Nothing here is sent anywhere; the spool is what a support request
// or a later uploader reads. The data-source name is never written.
class CrashSpoolBackend final : public CrashReportingBackend {
public:
    static constexpr std::size_t kMaxBreadcrumbs = 100;
    static constexpr qint64 kRotateBytes = qint64(4) * 1024 * 1024;

    explicit CrashSpoolBackend(QString filePath);

    // "<data folder>/VellDesk/crash-reports.jsonl".
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    void start(const CrashReportingOptions& options) override;
    bool isEnabled() const override { return m_enabled.load(); }
    void setUser(const std::optional<QString>& userId) override;
    void addBreadcrumb(const CrashBreadcrumb& breadcrumb) override;
    void captureMessage(const QString& message, const CrashScope& scope) override;
    void captureError(const CrashErrorInfo& error, const CrashScope& scope) override;

private:
    void appendEvent(const QString& kind, const CrashScope& scope, CrashLevel defaultLevel, const QString& message,
        const CrashErrorInfo* error);
    bool writeLine(const QByteArray& line);

    const QString m_filePath;
    std::atomic<bool> m_enabled { false };
    mutable std::mutex m_mutex;
    CrashReportingOptions m_options;
    std::optional<QString> m_userId;
    std::deque<CrashBreadcrumb> m_breadcrumbs;
    bool m_warnedAboutWrite = false;
};

} // namespace vell
