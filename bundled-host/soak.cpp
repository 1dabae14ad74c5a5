#include "bundled-host/soak.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bundled-host/clock.h"
#include "bundled-host/fiber.h"
#include "bundled-host/files.h"
#include "bundled-host/memory.h"
#include "bundled-host/play.h"
#include "bundled-host/run_error.h"
#include "scripted-world/random_player.h"

namespace {

// What the plug-in leaves on the heap at unload by design: its last formatting block, and each
// record still listed (the record itself, 96 bytes on x64, and its effect name
// "mp_parachute_smoke", 19 bytes, too long for the string's own buffer). Besides, each load of
// the static C++ runtime takes one block for its emergency exception pool and never frees it:
// the same size at every load, measured rather than assumed, since it is the compiler's.
constexpr std::int64_t formatBlockBytes = 256;
constexpr std::int64_t recordBytes = 96 + 19;
constexpr std::int64_t recordBlocks = 2;

MemoryUse leftByDesign(std::int64_t unloads, std::int64_t records) {
    MemoryUse use;
    use.heapBytes = unloads * formatBlockBytes + records * recordBytes;
    use.heapBlocks = unloads + records * recordBlocks;
    return use;
}

bool sameHeap(const MemoryUse& a, const MemoryUse& b) {
    return a.heapBytes == b.heapBytes && a.heapBlocks == b.heapBlocks;
}

MemoryUse growth(const MemoryUse& from, const MemoryUse& to) {
    MemoryUse use;
    use.heapBytes = to.heapBytes - from.heapBytes;
    use.heapBlocks = to.heapBlocks - from.heapBlocks;
    return use;
}

// Plumewake.log split into lines; each must end in CRLF.
std::vector<std::string> logLines(const std::filesystem::path& file, RandomPlayer& player) {
    std::string bytes;
    std::vector<std::string> lines;
    if (!readBytes(file, bytes)) {
        player.breach("no Plumewake.log");
        return lines;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end == start || bytes[end - 1] != '\r') {
            player.breach("log line " + std::to_string(lines.size() + 1) + " does not end in CRLF");
            lines.push_back(bytes.substr(start, end - start));
        } else {
            lines.push_back(bytes.substr(start, end - start - 1));
        }
    }
    if (start != bytes.size()) {
        player.breach("the log ends inside a line");
    }
    return lines;
}

HMODULE startSession(RandomPlayer& player, const LongRun& run) {
    std::string settings = player.beginSession();
    // The host's own ledger keeps its storage, so that only the plug-in moves the heap.
    world.liveEffects.reserve(16);
    if (!writeBytes(run.workDir / "Plumewake.ini", settings)) {
        throw RunError{"cannot write " + (run.workDir / "Plumewake.ini").string()};
    }
    HMODULE module = loadPlugin(run.plugin);
    redirectClock(module);
    return module;
}

void playFrame(RandomPlayer& player) {
    player.beforeFrame();
    resumeScript();
    player.afterFrame();
}

// Unloads and checks that FreeLibrary only unregistered the script; returns the records the
// plug-in still listed, which it leaves to the host.
std::size_t endSession(RandomPlayer& player, HMODULE module, const LongRun& run) {
    std::size_t left = player.records().size() - player.removedRecords();
    hostEvents.clear();
    unloadPlugin(module, run.plugin);
    int unregistered = 0;
    for (const HostEvent& event : hostEvents) {
        if (event.kind == HostEventKind::Unregister &&
            event.value == reinterpret_cast<std::uintptr_t>(module)) {
            ++unregistered;
        } else if (event.kind == HostEventKind::Native) {
            player.breach("FreeLibrary called the native " + nativeLabel(event.hash));
        } else {
            player.breach("FreeLibrary: " + describe(event));
        }
    }
    if (unregistered != 1 || registeredEntry) {
        player.breach("FreeLibrary unregistered the script " + std::to_string(unregistered) + " times");
    }
    hostEvents.clear();
    player.endSession(logLines(run.workDir / "Plumewake.log", player));
    return left;
}

void prepare(const LongRun& run) {
    std::error_code error;
    std::filesystem::create_directories(run.workDir, error);
    if (error) {
        throw RunError{"cannot make the working directory " + run.workDir.string()};
    }
    std::filesystem::current_path(run.workDir);
    // Frames never record more events than this: the vector keeps one size all run long.
    hostEvents.reserve(1024);
}

} // namespace

int playSoak(const LongRun& run, unsigned long long frames) {
    prepare(run);
    std::printf("soak of %s: %llu frames, seed %llu\n", run.plugin.filename().string().c_str(), frames,
                static_cast<unsigned long long>(run.seed));
    std::fflush(stdout);
    RandomPlayer player(run.seed, 10);
    // The heap at session ends, with the plug-in unloaded: from the first after 10,000 frames on.
    MemoryUse first;
    MemoryUse last;
    unsigned long long firstAt = 0;
    bool counting = false;
    std::int64_t unloadsSince = 0;
    std::int64_t recordsSince = 0;
    unsigned long long steadySamples = 0;
    while (player.report.frames < frames && player.breachBudgetLeft()) {
        HMODULE module = startSession(player, run);
        // Within a session, the heap at idle frames stays as it was once the longest list so far
        // was started (the list's storage grows to it once).
        std::size_t longest = 0;
        bool haveReference = false;
        MemoryUse reference;
        unsigned long long referenceFrame = 0;
        unsigned long long nextSample = 0;
        while (player.sessionFrame() < player.sessionLength() && player.report.frames < frames &&
               player.breachBudgetLeft()) {
            // The frame that empties the list calls no native, so the host's last call still
            // holds the slots of the last removal: no sample there.
            bool wasListed = !player.records().empty();
            playFrame(player);
            if (player.records().size() > longest) {
                longest = player.records().size();
                haveReference = false;
            }
            if (player.sessionFrame() < nextSample || !player.idle() || wasListed) {
                continue;
            }
            nextSample = player.sessionFrame() + 1000;
            MemoryUse now = memoryInUse();
            if (!haveReference) {
                reference = now;
                referenceFrame = player.sessionFrame();
                haveReference = true;
            } else if (++steadySamples, !sameHeap(now, reference)) {
                player.breach("the heap changed within the session since frame " + std::to_string(referenceFrame) +
                              ": " + describeGrowth(reference, now));
                reference = now;
                referenceFrame = player.sessionFrame();
            }
        }
        std::size_t left = endSession(player, module, run);
        resetHost();
        last = memoryInUse();
        if (counting) {
            ++unloadsSince;
            recordsSince += static_cast<std::int64_t>(left);
        } else if (player.report.frames >= 10000 || player.report.frames >= frames) {
            first = last;
            firstAt = player.report.frames;
            counting = true;
        }
    }
    std::fputs(soakSummary(player.report).c_str(), stdout);
    std::printf("memory at frame %llu (the first unload after 10,000 frames): %s\n", firstAt,
                describeMemory(first).c_str());
    std::printf("memory at the end (frame %llu): %s\n", player.report.frames, describeMemory(last).c_str());
    MemoryUse expected = leftByDesign(unloadsSince, recordsSince);
    MemoryUse grown = growth(first, last);
    MemoryUse rest = growth(expected, grown);
    std::printf("growth %s: by design %s, the 256-byte formatting block of each of the %lld unloads "
                "since and the %lld records still listed at them (115 bytes in 2 blocks each)\n",
                describeGrowth(MemoryUse{}, grown).c_str(), describeGrowth(MemoryUse{}, expected).c_str(),
                static_cast<long long>(unloadsSince), static_cast<long long>(recordsSince));
    // The rest must be the runtime's one block per load, the same at each.
    bool runtimeOnly = rest.heapBlocks == unloadsSince &&
                       (unloadsSince == 0 ? rest.heapBytes == 0 : rest.heapBytes % unloadsSince == 0);
    if (unloadsSince > 0 && runtimeOnly) {
        MemoryUse perLoad;
        perLoad.heapBytes = rest.heapBytes / unloadsSince;
        perLoad.heapBlocks = 1;
        std::printf("and by the static C++ runtime %s: its emergency exception pool, %s at each load\n",
                    describeGrowth(MemoryUse{}, rest).c_str(), describeGrowth(MemoryUse{}, perLoad).c_str());
    }
    std::printf("steady sessions: %llu samples at idle frames, 1,000 frames apart, %s\n", steadySamples,
                player.report.breaches.empty() ? "none moved" : "see the breaches");
    int status = player.report.breaches.empty() ? 0 : 1;
    if (!runtimeOnly) {
        std::printf("unexplained growth %s\n", describeGrowth(MemoryUse{}, rest).c_str());
        status = 1;
    }
    if (!player.report.breaches.empty()) {
        std::printf("reproduce with: plumewake-host --soak %llu --seed %llu\n", player.report.frames,
                    static_cast<unsigned long long>(run.seed));
    }
    return status;
}

int playReloads(const LongRun& run, unsigned long long cycles) {
    prepare(run);
    std::printf("reloads of %s: %llu cycles, seed %llu\n", run.plugin.filename().string().c_str(), cycles,
                static_cast<unsigned long long>(run.seed));
    std::fflush(stdout);
    RandomPlayer player(run.seed, 10);
    enum Ending { Idle, Smoking, Removing };
    const char* const endings[] = {"idle", "with smoke on", "with a removal suspended"};
    unsigned long long ended[3] = {};
    // Per number of records left at unload: cycles and whether each grew by exactly its share.
    std::map<std::size_t, unsigned long long> byRecordsLeft;
    unsigned long long unexplained = 0;
    MemoryUse start;
    MemoryUse firstCycle;
    MemoryUse end;
    // What the static C++ runtime keeps at each load, from the second cycle.
    MemoryUse runtimeKeeps;
    for (unsigned long long cycle = 0; cycle < cycles && player.breachBudgetLeft(); ++cycle) {
        resetHost();
        MemoryUse before = memoryInUse();
        if (cycle == 1) {
            start = before;
        }
        HMODULE module = startSession(player, run);
        Ending goal = static_cast<Ending>(cycle % 3);
        auto reached = [&player](Ending ending) {
            switch (ending) {
            case Idle:
                return player.records().empty();
            case Smoking:
                return !player.records().empty() && player.removedRecords() == 0;
            case Removing:
                return player.removedRecords() > 0 && player.removedRecords() < player.records().size();
            }
            return false;
        };
        // A few frames at least; a world without smoke gives up on its goal after 2,000.
        while (player.breachBudgetLeft() && player.sessionFrame() < 2000 &&
               (player.sessionFrame() < 20 || !reached(goal))) {
            playFrame(player);
        }
        Ending ending = player.removedRecords() > 0 ? Removing : player.records().empty() ? Idle : Smoking;
        ++ended[ending];
        std::size_t left = endSession(player, module, run);
        resetHost();
        MemoryUse after = memoryInUse();
        end = after;
        MemoryUse grown = growth(before, after);
        if (cycle == 0) {
            firstCycle = grown;
            continue;
        }
        ++byRecordsLeft[left];
        MemoryUse expected = leftByDesign(1, static_cast<std::int64_t>(left));
        if (cycle == 1) {
            runtimeKeeps = growth(expected, grown);
        }
        expected.heapBytes += runtimeKeeps.heapBytes;
        expected.heapBlocks += runtimeKeeps.heapBlocks;
        if ((!sameHeap(grown, expected) || runtimeKeeps.heapBlocks != 1) && ++unexplained <= 10) {
            std::printf("cycle %llu: grew %s with %zu records listed at unload, expected %s\n", cycle,
                        describeGrowth(MemoryUse{}, grown).c_str(), left,
                        describeGrowth(MemoryUse{}, expected).c_str());
        }
    }
    const SoakReport& report = player.report;
    std::printf("reloads %llu: unloaded idle %llu, %s %llu, %s %llu\n", report.sessions, ended[Idle],
                endings[Smoking], ended[Smoking], endings[Removing], ended[Removing]);
    std::fputs(soakSummary(report).c_str(), stdout);
    std::printf("FreeLibrary called no native and left no module in %s\n",
                report.breaches.empty() ? "any cycle" : "every cycle but those above");
    std::printf("memory before the second cycle: %s\n", describeMemory(start).c_str());
    std::printf("memory at the end: %s\n", describeMemory(end).c_str());
    std::printf("first cycle: %s (not checked: a process's first load may add the runtime's first use)\n",
                describeGrowth(MemoryUse{}, firstCycle).c_str());
    std::printf("every later cycle: by the static C++ runtime %s, its emergency exception pool, never freed "
                "at unload; by the plug-in, by design:\n",
                describeGrowth(MemoryUse{}, runtimeKeeps).c_str());
    for (const auto& [left, count] : byRecordsLeft) {
        std::printf("  %llu cycles leaving %zu record%s listed: %s each (the formatting block%s)\n", count, left,
                    left == 1 ? "" : "s",
                    describeGrowth(MemoryUse{}, leftByDesign(1, static_cast<std::int64_t>(left))).c_str(),
                    left ? " and the records" : "");
    }
    std::printf("cycles that grew otherwise: %llu\n", unexplained);
    return report.breaches.empty() && unexplained == 0 ? 0 : 1;
}
