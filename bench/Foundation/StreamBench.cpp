// Cross-thread hand-off of the paired stream: a producer thread yields items,
// the main loop consumes them through co_await. Beside it, in the same
// iterations, the plain reference: a mutex, a deque and a condition variable
// between two threads.
#include "Foundation/Async/AsyncStream.h"
#include "support/BenchFigure.h"

#include <QCoroTask>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kItems = 200000;

QCoro::Task<void> consume(vell::AsyncStream<int>& stream, long long& sum, bool& done, QEventLoop& loop)
{
    while (auto value = co_await stream.next())
        sum += *value;
    done = true;
    loop.quit();
}

// Seconds to move kItems through the paired stream.
double streamHandOff(long long& sum)
{
    auto [stream, continuation] = vell::makeStream<int>(vell::BufferingPolicy::unbounded());
    QEventLoop loop;
    bool done = false;
    const auto start = Clock::now();
    std::thread producer([continuation = continuation] {
        for (int i = 0; i < kItems; ++i)
            continuation.yield(i);
        continuation.finish();
    });
    auto task = consume(stream, sum, done, loop);
    if (!done)
        loop.exec();
    const auto end = Clock::now();
    producer.join();
    return std::chrono::duration<double>(end - start).count();
}

// Seconds to move kItems through a locked deque, waking the consumer on each
// empty-to-non-empty edge as the stream does.
double referenceHandOff(long long& sum)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<int> queue;
    bool finished = false;
    const auto start = Clock::now();
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            bool wasEmpty = false;
            {
                std::lock_guard lock(mutex);
                wasEmpty = queue.empty();
                queue.push_back(i);
            }
            if (wasEmpty)
                ready.notify_one();
        }
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        ready.notify_one();
    });
    for (;;) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || finished; });
        if (queue.empty())
            break;
        sum += queue.front();
        queue.pop_front();
    }
    const auto end = Clock::now();
    producer.join();
    return std::chrono::duration<double>(end - start).count();
}

void BM_PairedStreamHandOff(benchmark::State& state)
{
    std::vector<double> streamMs;
    std::vector<double> referenceMs;
    std::vector<double> ratios;
    long long sum = 0;
    for (auto _ : state) {
        const double seconds = streamHandOff(sum);
        state.SetIterationTime(seconds);
        const double reference = referenceHandOff(sum);
        streamMs.push_back(seconds * 1e3);
        referenceMs.push_back(reference * 1e3);
        ratios.push_back(seconds / reference);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    // Thread hand-offs vary widely from one repeat to the next: the medians
    // of the repeats, and their spread.
    vell::bench::reportFigure(state, vell::bench::median(streamMs), vell::bench::median(referenceMs), "ms",
        "mutex + deque + condition variable", vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    state.counters["ratio"] = vell::bench::median(ratios);
    vell::bench::setGoal(state, 2.0);
    state.counters["repeats"] = static_cast<double>(ratios.size());
}

BENCHMARK(BM_PairedStreamHandOff)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
