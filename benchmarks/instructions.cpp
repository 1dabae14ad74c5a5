// Instruction counts, for a run under callgrind with collection switched on only inside the measured
// functions (see benchmarks/report): each row's calls become one dump named by the row's id.
// Outside valgrind the client requests do nothing, and the run only shows that every row works.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "benchmarks/workloads.h"
#include "command-line/command_line.h"

int main(int argc, char** argv) {
    bool quick = false;
    CommandLine line("plumewake-instructions",
                     "usage: plumewake-instructions [--quick]\n"
                     "  every row once, for callgrind to count (see benchmarks/report)\n"
                     "  --quick  a few small rows\n");
    line.flag("--quick", quick);
    line.read(argc, argv);
    openWorkloads(quick);
    for (const Workload& workload : workloads(quick)) {
        runWorkload(
            workload, [] { CALLGRIND_ZERO_STATS; },
            [&] { CALLGRIND_DUMP_STATS_AT(workload.id.c_str()); });
    }
    closeWorkloads();
    return 0;
}
