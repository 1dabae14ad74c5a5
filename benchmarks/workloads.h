// The situations the benchmarks measure, shared by the three of them (instructions, counts, time)
// so that each row of the table is the same call in the same state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Workload {
    // Key shared by every report: "idle", "start/16/log", "settings/1000/nolog".
    std::string id;
    // The row's text in the table.
    std::string label;
    // Effects or colour groups the figure is divided by in the per-unit column; 0 = none.
    std::uint32_t units = 0;
    // "effect" or "group".
    std::string unitName;
    // Calls measured back to back; more than 1 only where a call leaves the state it found.
    std::uint32_t calls = 1;
    // Whether to run the call once before measuring it, so that first-use costs (symbol binding,
    // a list growing to its size) stay out of the steady-state figure.
    bool warmUp = true;
    // Brings the plug-in and the null host to the state just before the measured call.
    std::function<void()> prepare;
    void (*measured)() = nullptr;
};

// Makes the working directory: the log's place, a place where the log cannot be created, and the
// settings files. The process's working directory moves there.
void openWorkloads(bool quick);
// Removes it again.
void closeWorkloads();

// Every row of the table; quick gives a few small ones, a check that the benchmark still runs.
std::vector<Workload> workloads(bool quick);

// Warm-up, prepare, then before(), the measured calls, after().
template <typename Before, typename After>
void runWorkload(const Workload& workload, Before before, After after) {
    if (workload.warmUp) {
        workload.prepare();
        for (std::uint32_t call = 0; call < workload.calls; ++call) {
            workload.measured();
        }
    }
    workload.prepare();
    before();
    for (std::uint32_t call = 0; call < workload.calls; ++call) {
        workload.measured();
    }
    after();
}
