// Heap allocations of each row, counted by the replaced allocator, and markers around each row's
// calls so that a run under strace can count the system calls between them (see benchmarks/report).
// --list prints the rows instead: id, calls, units, unit name, label. --quick: a few small rows.
#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "benchmarks/counting_alloc.h"
#include "benchmarks/workloads.h"
#include "command-line/command_line.h"

namespace {

// A write to no file: a system call that strace shows with its text and that does nothing else.
void marker(const std::string& text) { syscall(SYS_write, -1, text.data(), text.size()); }

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool list = false;
    CommandLine line("plumewake-counts",
                     "usage: plumewake-counts [--quick] [--list]\n"
                     "  heap allocations per row, between markers for strace (see benchmarks/report)\n"
                     "  --quick  a few small rows\n"
                     "  --list   the rows instead: id, calls, units, unit name, label\n");
    line.flag("--quick", quick);
    line.flag("--list", list);
    line.read(argc, argv);
    if (list) {
        for (const Workload& workload : workloads(quick)) {
            std::printf("%s\t%" PRIu32 "\t%" PRIu32 "\t%s\t%s\n", workload.id.c_str(), workload.calls,
                        workload.units, workload.unitName.empty() ? "-" : workload.unitName.c_str(),
                        workload.label.c_str());
        }
        return 0;
    }
    openWorkloads(quick);
    int status = 0;
    for (const Workload& workload : workloads(quick)) {
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        runWorkload(
            workload,
            [&] {
                marker("<<begin " + workload.id + ">>");
                before = heapAllocations();
            },
            [&] {
                after = heapAllocations();
                marker("<<end>>");
            });
        std::printf("%s\t%" PRIu64 "\n", workload.id.c_str(), after - before);
        if (workload.id == "idle" && after != before) {
            std::fprintf(stderr, "the idle frame allocated %" PRIu64 " times in %" PRIu32 " calls\n",
                         after - before, workload.calls);
            status = 1;
        }
    }
    closeWorkloads();
    return status;
}
