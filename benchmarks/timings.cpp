// Nanoseconds per call of each row, as a second view beside the instruction counts. Rows whose
// call leaves the state it found run back to back; the others are prepared before every call and
// timed one call at a time, the preparation left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "benchmarks/workloads.h"
#include "command-line/command_line.h"

namespace {

void timeRepeating(benchmark::State& state, const Workload& workload) {
    workload.prepare();
    for (auto _ : state) {
        workload.measured();
    }
}

void timeEach(benchmark::State& state, const Workload& workload) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        workload.prepare();
        Clock::time_point start = Clock::now();
        workload.measured();
        Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// A prepared row may cost far more to prepare than to run (starting 64 effects to time their
// removal), so its iterations are fixed, fewer for the larger rows, instead of grown to a minimum
// time.
benchmark::IterationCount iterationsFor(const Workload& workload, bool quick) {
    if (quick) {
        return 3;
    }
    benchmark::IterationCount units = std::max<std::uint32_t>(workload.units, 1);
    return std::clamp<benchmark::IterationCount>(20000 / units, 3, 20000);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    CommandLine line("plumewake-timings",
                     "usage: plumewake-timings [--quick] [--benchmark_...]\n"
                     "  the time of each row with Google Benchmark (see benchmarks/report)\n"
                     "  --quick          a few small rows\n"
                     "  --benchmark_...  Google Benchmark's own flags\n");
    line.flag("--quick", quick);
    line.passOn("--benchmark_");
    line.read(argc, argv);
    openWorkloads(quick);
    std::vector<Workload> all = workloads(quick);
    for (const Workload& workload : all) {
        if (workload.calls > 1) {
            benchmark::RegisterBenchmark(workload.id.c_str(), timeRepeating, workload);
        } else {
            benchmark::RegisterBenchmark(workload.id.c_str(), timeEach, workload)
                ->UseManualTime()
                ->Iterations(iterationsFor(workload, quick));
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeWorkloads();
    return 0;
}
