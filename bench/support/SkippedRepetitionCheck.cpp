// A benchmark whose second repetition fails before its timed loop, as a
// benchmark does whose setting did not come up that time. Run with
// repetitions, the program must end normally with the other repetitions'
// figures: the library aborts when a failed repetition reports fewer
// iterations than the others.
#include "support/BenchFigure.h"

namespace {

void FailsInItsSecondRepetition(benchmark::State& state)
{
    static int repetition = 0;
    if (++repetition == 2) {
        vell::bench::skipRepetition(state, "the setting did not come up this time");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(repetition);
    vell::bench::reportFigure(state, 1.0, 1.0, "ms", "itself", vell::bench::Better::lower);
}
BENCHMARK(FailsInItsSecondRepetition)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
