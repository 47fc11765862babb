#pragma once

// The line protocol of the small programs the tests start as children: each
// report goes out on stdout as a line, each command comes in on stdin as one.

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace programpipe {

inline void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Hands each command line read from stdin, trimmed, to `handle`; the end of
// stdin (the test going away) quits `app`.
class CommandReader {
public:
    CommandReader(QCoreApplication& app, std::function<void(const QByteArray&)> handle)
        : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, &app, [this, &app, handle = std::move(handle)] {
            char buffer[512];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                app.quit();
                return;
            }
            m_pending.append(buffer, static_cast<qsizetype>(got));
            qsizetype end = 0;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                const QByteArray command = m_pending.left(end).trimmed();
                m_pending.remove(0, end + 1);
                handle(command);
            }
        });
    }

private:
    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace programpipe
