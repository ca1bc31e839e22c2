// What one sleep and wake-up at the retrace rate costs the process in CPU time on this machine,
// with nothing done in between: the floor under any program woken 70 times a second.

#include <benchmark/benchmark.h>

#include <poll.h>

namespace {

void sleep_one_retrace(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(poll(nullptr, 0, 14));
}
BENCHMARK(sleep_one_retrace)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
