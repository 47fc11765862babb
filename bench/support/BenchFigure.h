#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace vell::bench {

// The CPU time of the calling thread: for single-threaded work of a
// millisecond or more it measures the work alone, also on a machine that
// others load (wall time then counts the waits for a core as well).
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now()
    {
        timespec spec {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return time_point(duration(std::int64_t(spec.tv_sec) * 1000000000 + spec.tv_nsec));
    }
};

enum class Better { lower, higher };

// Reports one figure of the summary table that scripts/bench prints: ours and
// the reference measured in the same run, in one unit, their ratio (ours over
// the reference), and optionally the spread of the ratio over the rounds the
// benchmark ran itself. The table reads these counters and the label; it
// changes nothing that is measured.
inline void reportFigure(benchmark::State& state, double ours, double reference, const std::string& unit,
    const std::string& referenceName, Better better, double spread = -1)
{
    state.counters["ours"] = ours;
    state.counters["reference"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    if (spread >= 0)
        state.counters["spread"] = spread;
    state.SetLabel(unit + "|" + referenceName + "|" + (better == Better::lower ? "lower" : "higher"));
}

// The goal a figure's ratio must meet, read as its `better` says: at most
// `ratio` for a lower-is-better figure, at least `ratio` for a higher one. The
// summary marks the figure met or missed; a figure without one has no goal.
inline void setGoal(benchmark::State& state, double ratio)
{
    state.counters["goal"] = ratio;
}

// A goal given as a margin in the figure's unit instead: ours at most
// `margin` above the reference (lower is better), or at most `margin` below
// it (higher is better). For figures whose reference can be near nothing (a
// fraction of a MiB), where the ratio says little.
inline void setGoalMargin(benchmark::State& state, double margin)
{
    state.counters["goal_margin"] = margin;
}

// Ends a repetition as failed before its timed loop has begun, then runs
// that loop (at once, without a round): a repetition that failed must report
// as many iterations as one that ran, or the library aborts computing the
// figures over the repetitions (Google Benchmark 1.7: "ComputeStats: Check
// (run_iterations) == (run.iterations) failed"). Inside the loop, or after
// it, SkipWithError and a return are enough.
inline void skipRepetition(benchmark::State& state, const std::string& message)
{
    state.SkipWithError(message.c_str());
    for (auto _ : state) { }
}

// The median of a few rounds.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value at fraction `p` of a few rounds' values in order (0.5 the
// middle, 0.9 the tenth from the top): the smallest value that at least that
// fraction of the rounds reach.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::ceil(p * double(values.size())));
    return values[std::min(at == 0 ? 0 : at - 1, values.size() - 1)];
}

// (largest - smallest) / median of a few rounds: 0.1 means the rounds lie
// within 10 % of their median.
inline double spreadOf(const std::vector<double>& values)
{
    if (values.empty())
        return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double middle = median(values);
    return middle > 0 ? (*high - *low) / middle : 0;
}

} // namespace vell::bench
