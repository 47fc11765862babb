#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace vell::test {

// Runs the event loop in fine steps of real time until `done` holds; the
// moment it first held, or none after `timeoutMs`. For what runs on real
// time: animations, other processes, the sound server.
inline std::optional<std::chrono::steady_clock::time_point> spinUntilTrue(
    const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::steady_clock::now();
}

} // namespace vell::test
