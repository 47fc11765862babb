/*
 * Records the crash-reporting calls a test provokes so that assertions can read them back.
 * install() puts a new backend behind the gateway; the overrides then store what arrives, and the
 * accessors hand out copies. One mutex guards all the state, so reports may arrive on one thread
 * while the test reads on another. Each accessor builds its return value before the lock is
 * released.
 */
#include "support/RecordingCrashBackend.h"

#include "Foundation/Reporting/CrashReporting.h"

namespace vell::test {

std::shared_ptr<RecordingCrashBackend> RecordingCrashBackend::install(bool started, Clock& clock)
{
    auto backend = std::make_shared<RecordingCrashBackend>();
    // Comes before start(), which goes through the gateway and so has to find this backend in
    // place.
    CrashReporting::replaceForTesting(backend, clock);
    if (started)
        CrashReporting::start(QStringLiteral("https://public@reports.example.invalid/1"));
    return backend;
}

void RecordingCrashBackend::start(const CrashReportingOptions& options)
{
    const std::lock_guard lock(m_mutex);
    ++m_startCount;
    m_options = options;
}

bool RecordingCrashBackend::isEnabled() const
{
    const std::lock_guard lock(m_mutex);
    // Enabled means that start() has been called: nothing here resets m_options, not even clear().
    return m_options.has_value();
}

void RecordingCrashBackend::setUser(const std::optional<QString>& userId)
{
    const std::lock_guard lock(m_mutex);
    m_userId = userId;
}

void RecordingCrashBackend::addBreadcrumb(const CrashBreadcrumb& breadcrumb)
{
    const std::lock_guard lock(m_mutex);
    m_breadcrumbs.append(breadcrumb);
}

void RecordingCrashBackend::captureMessage(const QString& message, const CrashScope& scope)
{
    const std::lock_guard lock(m_mutex);
    m_messages.append({ message, scope });
}

void RecordingCrashBackend::captureError(const CrashErrorInfo& error, const CrashScope& scope)
{
    const std::lock_guard lock(m_mutex);
    m_errors.append({ error, scope });
}

int RecordingCrashBackend::startCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_startCount;
}

std::optional<CrashReportingOptions> RecordingCrashBackend::options() const
{
    const std::lock_guard lock(m_mutex);
    return m_options;
}

std::optional<QString> RecordingCrashBackend::userId() const
{
    const std::lock_guard lock(m_mutex);
    return m_userId;
}

QList<CrashBreadcrumb> RecordingCrashBackend::breadcrumbs() const
{
    const std::lock_guard lock(m_mutex);
    return m_breadcrumbs;
}

// Walks m_breadcrumbs itself rather than calling the other overload, since std::mutex is not
// recursive and must not be locked twice by one thread. The match is exact and case-sensitive, and
// the recorded order is kept.
QList<CrashBreadcrumb> RecordingCrashBackend::breadcrumbs(const QString& category) const
{
    const std::lock_guard lock(m_mutex);
    QList<CrashBreadcrumb> result;
    for (const auto& breadcrumb : m_breadcrumbs) {
        if (breadcrumb.category == category)
            result.append(breadcrumb);
    }
    return result;
}

QList<RecordingCrashBackend::Message> RecordingCrashBackend::messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

QList<RecordingCrashBackend::CapturedError> RecordingCrashBackend::errors() const
{
    const std::lock_guard lock(m_mutex);
    return m_errors;
}

bool RecordingCrashBackend::isEmpty() const
{
    const std::lock_guard lock(m_mutex);
    return m_breadcrumbs.isEmpty() && m_messages.isEmpty() && m_errors.isEmpty();
}

// Drops only what isEmpty() looks at. The start count, options and user id stay, so a started
// backend remains enabled.
void RecordingCrashBackend::clear()
{
    const std::lock_guard lock(m_mutex);
    m_breadcrumbs.clear();
    m_messages.clear();
    m_errors.clear();
}

} // namespace vell::test
