#include "bundled-host/soak.h"

#include <algorithm>
#include <array>
#include <cstdio>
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
// "mp_parachute_smoke", 19 bytes, too long for the string's own buffer).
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

MemoryUse sum(const MemoryUse& a, const MemoryUse& b) {
    MemoryUse use;
    use.heapBytes = a.heapBytes + b.heapBytes;
    use.heapBlocks = a.heapBlocks + b.heapBlocks;
    return use;
}

std::string amount(const MemoryUse& use) { return describeGrowth(MemoryUse{}, use); }

// What the unloads of a run kept, each checked against its share: the plug-in's by design, and
// the module start-up's (the static C++ runtime takes one block for its emergency exception pool
// when the module starts and never frees it), the same at every load. The first unload of a
// process is not checked: the runtime's first use of a file or stream may add to it.
struct KeptTally {
    bool haveStartUp = false;
    MemoryUse startUpEach;
    MemoryUse startUp;
    MemoryUse byDesign;
    std::int64_t unloads = 0;
    std::int64_t records = 0;
    // Per number of records left at unload (no more than colours): the unloads. An array, so
    // that counting takes nothing from the heap being measured.
    std::array<unsigned long long, 8> byRecordsLeft{};
    unsigned long long otherwise = 0;

    void add(const KeptBlocks& kept, std::size_t left, const std::string& which) {
        MemoryUse expected = leftByDesign(1, static_cast<std::int64_t>(left));
        if (!haveStartUp) {
            startUpEach = kept.fromStartUp;
            haveStartUp = true;
        }
        bool asExpected = sameHeap(kept.fromSession, expected) && sameHeap(kept.fromStartUp, startUpEach);
        if (!asExpected && ++otherwise <= 10) {
            std::printf("%s kept %s from the module's start-up and %s from its session, with %zu records "
                        "listed at unload: expected %s and %s\n",
                        which.c_str(), amount(kept.fromStartUp).c_str(), amount(kept.fromSession).c_str(), left,
                        amount(startUpEach).c_str(), amount(expected).c_str());
        }
        startUp = sum(startUp, kept.fromStartUp);
        byDesign = sum(byDesign, kept.fromSession);
        ++unloads;
        records += static_cast<std::int64_t>(left);
        ++byRecordsLeft[std::min(left, byRecordsLeft.size() - 1)];
    }

    void print(const char* unit) const {
        std::printf("each %s kept from the module's start-up %s (the static C++ runtime's emergency "
                    "exception pool, never freed at unload), and from its session, by design:\n",
                    unit, amount(startUpEach).c_str());
        for (std::size_t left = 0; left < byRecordsLeft.size(); ++left) {
            unsigned long long count = byRecordsLeft[left];
            if (count == 0) {
                continue;
            }
            std::printf("  %llu %s%s leaving %zu record%s listed: %s each (the formatting block%s)\n", count, unit,
                        count == 1 ? "" : "s", left, left == 1 ? "" : "s",
                        amount(leftByDesign(1, static_cast<std::int64_t>(left))).c_str(),
                        left ? " and the records" : "");
        }
        std::printf("in all %lld %ss kept %s from start-ups and %s from sessions, %lld records among it\n",
                    static_cast<long long>(unloads), unit, amount(startUp).c_str(), amount(byDesign).c_str(),
                    static_cast<long long>(records));
        std::printf("%ss that kept anything else: %llu\n", unit, otherwise);
    }
};

// The heap before a session, around its LoadLibrary and after its unload.
struct Snapshots {
    HeapSnapshot before;
    HeapSnapshot preLoad;
    HeapSnapshot loaded;
    HeapSnapshot after;

    KeptBlocks kept() const { return keptBlocks(before, preLoad, loaded, after); }
};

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

HMODULE startSession(RandomPlayer& player, const LongRun& run, Snapshots& heap) {
    resetHost();
    heap.before.take();
    std::string settings = player.beginSession();
    // The host's own ledger keeps its storage, so that only the plug-in moves the heap.
    world.liveEffects.reserve(16);
    if (!writeBytes(run.workDir / "Plumewake.ini", settings)) {
        throw RunError{"cannot write " + (run.workDir / "Plumewake.ini").string()};
    }
    heap.preLoad.take();
    HMODULE module = loadPlugin(run.plugin);
    heap.loaded.take();
    redirectClock(module);
    return module;
}

void playFrame(RandomPlayer& player) {
    player.beforeFrame();
    resumeScript();
    player.afterFrame();
}

// Unloads and checks that FreeLibrary only unregistered the script; returns the records the
// plug-in still listed, which it leaves to the host. The host is reset before the last snapshot.
std::size_t endSession(RandomPlayer& player, HMODULE module, const LongRun& run, Snapshots& heap) {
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
    resetHost();
    heap.after.take();
    return left;
}

// The working directory entered and the run's first line: "soak of Plumewake.asi: N frames, seed S".
void prepare(const LongRun& run, const char* what, unsigned long long count, const char* unit) {
    std::error_code error;
    std::filesystem::create_directories(run.workDir, error);
    if (error) {
        throw RunError{"cannot make the working directory " + run.workDir.string()};
    }
    std::filesystem::current_path(run.workDir);
    // Frames never record more events than this: the vector keeps one size all run long.
    hostEvents.reserve(1024);
    std::printf("%s of %s: %llu %s, seed %llu\n", what, run.plugin.filename().string().c_str(), count, unit,
                static_cast<unsigned long long>(run.seed));
    std::fflush(stdout);
}

} // namespace

int playSoak(const LongRun& run, unsigned long long frames) {
    prepare(run, "soak", frames, "frames");
    RandomPlayer player(run.seed, 10);
    Snapshots heap;
    KeptTally tally;
    // The heap at session ends, with the plug-in unloaded: from the first after 10,000 frames on.
    MemoryUse first;
    MemoryUse last;
    MemoryUse keptSince;
    unsigned long long firstAt = 0;
    bool counting = false;
    unsigned long long steadySamples = 0;
    while (player.report.frames < frames && player.breachBudgetLeft()) {
        HMODULE module = startSession(player, run, heap);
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
        std::size_t left = endSession(player, module, run, heap);
        last = memoryInUse();
        if (player.report.sessions > 1) {
            KeptBlocks kept = heap.kept();
            tally.add(kept, left, "session " + std::to_string(player.report.sessions - 1));
            if (counting) {
                keptSince = sum(keptSince, sum(kept.fromStartUp, kept.fromSession));
            }
        }
        if (!counting && (player.report.frames >= 10000 || player.report.frames >= frames)) {
            first = last;
            firstAt = player.report.frames;
            counting = true;
        }
    }
    std::fputs(soakSummary(player.report).c_str(), stdout);
    std::printf("memory at frame %llu (the first unload after 10,000 frames): %s\n", firstAt,
                describeMemory(first).c_str());
    std::printf("memory at the end (frame %llu): %s\n", player.report.frames, describeMemory(last).c_str());
    MemoryUse grown = growth(first, last);
    std::printf("growth %s, all of it what the unloads since kept\n", amount(grown).c_str());
    tally.print("session");
    std::printf("steady sessions: %llu samples at idle frames, 1,000 frames apart, %s\n", steadySamples,
                player.report.breaches.empty() ? "none moved" : "see the breaches");
    int status = player.report.breaches.empty() && tally.otherwise == 0 ? 0 : 1;
    if (!sameHeap(grown, keptSince)) {
        std::printf("but the unloads kept %s: the rest grew elsewhere\n", amount(keptSince).c_str());
        status = 1;
    }
    if (!player.report.breaches.empty()) {
        std::printf("reproduce with: plumewake-host --soak %llu --seed %llu\n", player.report.frames,
                    static_cast<unsigned long long>(run.seed));
    }
    return status;
}

int playReloads(const LongRun& run, unsigned long long cycles) {
    prepare(run, "reloads", cycles, "cycles");
    RandomPlayer player(run.seed, 10);
    Snapshots heap;
    KeptTally tally;
    enum Ending { Idle, Smoking, Removing };
    unsigned long long ended[3] = {};
    MemoryUse start;
    MemoryUse end;
    KeptBlocks firstCycle;
    for (unsigned long long cycle = 0; cycle < cycles && player.breachBudgetLeft(); ++cycle) {
        HMODULE module = startSession(player, run, heap);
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
        std::size_t left = endSession(player, module, run, heap);
        end = memoryInUse();
        if (cycle == 0) {
            firstCycle = heap.kept();
            start = end;
        } else {
            tally.add(heap.kept(), left, "cycle " + std::to_string(cycle));
        }
    }
    const SoakReport& report = player.report;
    std::printf("reloads %llu: unloaded idle %llu, with smoke on %llu, with a removal suspended %llu\n",
                report.sessions, ended[Idle], ended[Smoking], ended[Removing]);
    std::fputs(soakSummary(report).c_str(), stdout);
    std::printf("FreeLibrary called no native and left no module in %s\n",
                report.breaches.empty() ? "any cycle" : "every cycle but those above");
    std::printf("memory after the first cycle: %s\n", describeMemory(start).c_str());
    std::printf("memory at the end: %s\n", describeMemory(end).c_str());
    std::printf("the first cycle kept %s from the module's start-up and %s from its session (not checked)\n",
                amount(firstCycle.fromStartUp).c_str(), amount(firstCycle.fromSession).c_str());
    tally.print("cycle");
    return report.breaches.empty() && tally.otherwise == 0 ? 0 : 1;
}
