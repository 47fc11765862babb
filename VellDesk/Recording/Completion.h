#pragma once

#include "Foundation/Async/AsyncStream.h"

#include <QCoroTask>
#include <memory>
#include <vector>

namespace vell {

// Something that happens once, awaited by any number of coroutines on the
// main thread: those that wait before it are woken by complete(), those
// that come later return at once. Shared, so a waiter outlives its owner.
class Completion final {
public:
    static std::shared_ptr<Completion> make() { return std::make_shared<Completion>(); }

    bool isComplete() const { return m_complete; }

    void complete()
    {
        if (m_complete)
            return;
        m_complete = true;
        for (const auto& waiter : std::exchange(m_waiters, {}))
            waiter.finish();
    }

    static QCoro::Task<void> wait(std::shared_ptr<Completion> completion)
    {
        if (!completion || completion->m_complete)
            co_return;
        auto [stream, continuation] = makeStream<bool>();
        completion->m_waiters.push_back(std::move(continuation));
        while (co_await stream.next()) { }
    }

private:
    bool m_complete = false;
    std::vector<AsyncStreamContinuation<bool>> m_waiters;
};

} // namespace vell
