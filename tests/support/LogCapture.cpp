/*
 * Diverts Qt's logging into a list that a test can search. The constructor makes the capture the
 * active one and installs a message handler and a category filter for the process; the handler
 * appends to the active capture, and the query methods read copies or search under the same mutex.
 * Captures may nest, each remembering what it replaced, so they must be destroyed in the reverse
 * order of their creation.
 */
#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <atomic>
#include <gtest/gtest.h>

namespace vell::test {

namespace {

std::atomic<LogCapture*> g_active { nullptr };
// The filter that was installed before the outermost capture; the enabling
// filter hands each category to it first.
std::atomic<void (*)(QLoggingCategory*)> g_chainedFilter { nullptr };

} // namespace

LogCapture::LogCapture()
    : m_outer(g_active.load())
{
    // Set before the handler goes in, so that the handler's first message already finds this
    // capture.
    g_active.store(this);
    m_previousHandler = qInstallMessageHandler(&LogCapture::handle);
    m_previousFilter = QLoggingCategory::installFilter(&LogCapture::enableEverything);
    // Only the outermost capture stores the earlier filter. For a nested one the previous filter
    // is enableEverything itself, and chaining to that would recurse without end.
    if (!m_outer)
        g_chainedFilter.store(m_previousFilter);
}

LogCapture::~LogCapture()
{
    QLoggingCategory::installFilter(m_previousFilter);
    qInstallMessageHandler(m_previousHandler);
    g_active.store(m_outer);
}

void LogCapture::enableEverything(QLoggingCategory* category)
{
    if (auto chained = g_chainedFilter.load())
        chained(category);
    // Set after the chained filter has run, so these levels are on whatever it decided.
    category->setEnabled(QtDebugMsg, true);
    category->setEnabled(QtInfoMsg, true);
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = g_active.load();
    if (!capture)
        return;
    // Messages can come from several threads at once. They go to the innermost capture alone and
    // are not passed on to the previous handler.
    std::lock_guard lock(capture->m_mutex);
    capture->m_entries.push_back({ QString::fromUtf8(context.category ? context.category : "default"), type, message });
}

std::vector<LogCapture::Entry> LogCapture::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<LogCapture::Entry> LogCapture::entries(QStringView category) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Entry> matching;
    for (const Entry& entry : m_entries) {
        if (entry.category == category)
            matching.push_back(entry);
    }
    return matching;
}

std::vector<LogCapture::Entry> LogCapture::entries(const QLoggingCategory& category) const
{
    // Takes no lock here: the overload it calls locks the mutex, which is not recursive.
    return entries(QString::fromUtf8(category.categoryName()));
}

QString LogCapture::text() const
{
    std::lock_guard lock(m_mutex);
    QStringList lines;
    for (const Entry& entry : m_entries)
        lines.append(entry.message);
    return lines.join(QLatin1Char('\n'));
}

bool LogCapture::contains(QStringView needle) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.message.contains(needle) || entry.category.contains(needle))
            return true;
    }
    return false;
}

bool LogCapture::containsAt(QtMsgType level, QStringView needle) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.level == level && entry.message.contains(needle))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void expectLoggerNames(const std::vector<std::pair<LoggerFn, const char*>>& table)
{
    for (const auto& [logger, name] : table) {
        EXPECT_STREQ(logger().categoryName(), name);
        // Compares addresses, so a logger that built a new category on each call would fail even
        // with the right name.
        EXPECT_EQ(&logger(), &logger()) << name;
    }
}

} // namespace vell::test
