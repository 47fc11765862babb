#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <mutex>
#include <utility>
#include <vector>

class QLoggingCategory;

namespace vell::test {

// Captures every log line of the process while it is alive, from any thread,
// and puts back the previous message handler when destroyed. Debug lines of
// every category are let through meanwhile, so a test sees all that could be
// written:
//     LogCapture logs;
//     co_await client.signIn(...);
//     EXPECT_FALSE(logs.contains(u"secret-token"));
class LogCapture final {
public:
    struct Entry {
        QString category;
        QtMsgType level;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    std::vector<Entry> entries(QStringView category) const;
    std::vector<Entry> entries(const QLoggingCategory& category) const;
    // The captured messages, one per line.
    QString text() const;
    // Whether any captured message or category name contains `needle`.
    bool contains(QStringView needle) const;
    // Whether a message at `level` contains `needle` ("error" lines are
    // QtCriticalMsg).
    bool containsAt(QtMsgType level, QStringView needle) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void enableEverything(QLoggingCategory* category);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    LogCapture* m_outer;
    QtMessageHandler m_previousHandler;
    void (*m_previousFilter)(QLoggingCategory*);
};

using LoggerFn = const QLoggingCategory& (*)();

// Expects each logger to carry its full name ("<subsystem>.<category>") and
// to be one object on every call.
void expectLoggerNames(const std::vector<std::pair<LoggerFn, const char*>>& table);

} // namespace vell::test
