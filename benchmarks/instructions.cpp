// Instruction counts, for a run under callgrind with collection switched on only inside the measured
// functions (see benchmarks/report): each row's calls become one dump named by the row's id.
// Outside valgrind the client requests do nothing, and the run only shows that every row works.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "benchmarks/workloads.h"

int main(int argc, char** argv) {
    std::vector<std::string> flags;
    int status = readFlags(argc, argv,
                           "usage: plumewake-instructions [--quick]\n"
                           "  every row once, for callgrind to count (see benchmarks/report)\n"
                           "  --quick  a few small rows\n",
                           {"--quick"}, flags);
    if (status >= 0) {
        return status;
    }
    bool quick = !flags.empty();
    openWorkloads(quick);
    for (const Workload& workload : workloads(quick)) {
        runWorkload(
            workload, [] { CALLGRIND_ZERO_STATS; },
            [&] { CALLGRIND_DUMP_STATS_AT(workload.id.c_str()); });
    }
    closeWorkloads();
    return 0;
}
