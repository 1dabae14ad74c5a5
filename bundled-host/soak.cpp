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
#include "bundled-host/plugin_blocks.h"
#include "bundled-host/run_error.h"
#include "scripted-world/random_player.h"
#include "smoke/smoke.h"

namespace {

// What the plug-in leaves of its own blocks at unload by design: its last formatting block, and each
// record still listed: the record itself and its effect name, when the name is too long for the
// string's own buffer (its short names, such as the asset's, live inside the record).
constexpr std::int64_t formatBlockBytes = 256;
const bool effectNameOnHeap = sizeof(PLUMEWAKE_SMOKE_EFFECT) - 1 > std::string().capacity();
const std::int64_t recordBytes =
    static_cast<std::int64_t>(sizeof(LoopedEffect) + (effectNameOnHeap ? sizeof(PLUMEWAKE_SMOKE_EFFECT) : 0));
const std::int64_t recordBlocks = effectNameOnHeap ? 2 : 1;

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

// What an unload kept: the module start-up's share, from the heap taken around LoadLibrary and
// after the unload (the static C++ runtime takes one large block for its emergency exception pool
// when the module starts, which the plug-in frees at unload), and the plug-in's own counted blocks
// still in use once FreeLibrary has run its static destructors.
struct KeptBlocks {
    MemoryUse fromStartUp;
    MemoryUse fromSession;
    // Blocks the module took while it started, freed by the plug-in since.
    unsigned long long freesFromStartUp = 0;
};

// What the unloads of a run kept, each checked: the plug-in's blocks against its share by design,
// and the start-up's against nothing. The start-up of a process's first load is not checked: the
// runtime's first use of a file or stream may add to it.
struct KeptTally {
    MemoryUse startUp;
    MemoryUse byDesign;
    std::int64_t unloads = 0;
    std::int64_t records = 0;
    unsigned long long freesFromStartUp = 0;
    unsigned long long fewestFrees = ~0ull;
    unsigned long long mostFrees = 0;
    // Per number of records left at unload (no more than colours): the unloads. An array, so
    // that counting takes nothing from the heap being measured.
    std::array<unsigned long long, 8> byRecordsLeft{};
    unsigned long long otherwise = 0;

    void add(const KeptBlocks& kept, std::size_t left, bool firstLoad, const std::string& which) {
        MemoryUse expected = leftByDesign(1, static_cast<std::int64_t>(left));
        bool asExpected = sameHeap(kept.fromSession, expected) && (firstLoad || sameHeap(kept.fromStartUp, {}));
        if (!asExpected && ++otherwise <= 10) {
            std::printf("%s kept %s of the plug-in's blocks with %zu records listed at unload, expected %s; and %s "
                        "from the module's start-up, expected %s\n",
                        which.c_str(), amount(kept.fromSession).c_str(), left, amount(expected).c_str(),
                        amount(kept.fromStartUp).c_str(),
                        firstLoad ? "anything (not checked)"
                                  : "none (the C++ runtime's emergency exception pool is to be freed at unload)");
        }
        if (!firstLoad) {
            startUp = sum(startUp, kept.fromStartUp);
        }
        byDesign = sum(byDesign, kept.fromSession);
        ++unloads;
        records += static_cast<std::int64_t>(left);
        freesFromStartUp += kept.freesFromStartUp;
        fewestFrees = std::min(fewestFrees, kept.freesFromStartUp);
        mostFrees = std::max(mostFrees, kept.freesFromStartUp);
        ++byRecordsLeft[std::min(left, byRecordsLeft.size() - 1)];
    }

    void print(const char* unit) const {
        std::printf("each %s kept of the plug-in's own blocks, by design:\n", unit);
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
        std::printf("in all %lld %ss kept %s from start-ups after the first (none allowed) and %s of the "
                    "plug-in's blocks, %lld records among it\n",
                    static_cast<long long>(unloads), unit, amount(startUp).c_str(), amount(byDesign).c_str(),
                    static_cast<long long>(records));
        std::printf("the plug-in freed %llu blocks that its module took while it started (%llu to %llu per %s)\n",
                    freesFromStartUp, unloads ? fewestFrees : 0, mostFrees, unit);
        std::printf("%ss that kept anything else: %llu\n", unit, otherwise);
    }
};

// The heap right before and after a session's LoadLibrary and after its unload, and what the
// plug-in's counted blocks were then.
struct Snapshots {
    HeapSnapshot preLoad;
    HeapSnapshot loaded;
    HeapSnapshot after;
    MemoryUse pluginLeft;
    unsigned long long freesFromStartUp = 0;

    KeptBlocks kept() const { return {keptFromStartUp(preLoad, loaded, after), pluginLeft, freesFromStartUp}; }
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
    countPluginBlocks(module);
    return module;
}

void playFrame(RandomPlayer& player) {
    player.beforeFrame();
    resumeScript();
    player.afterFrame();
}

// Unloads and checks that FreeLibrary only unregistered the script; returns the records the
// plug-in still listed, which it leaves to the host. The host is reset before the last snapshot.
// Its static destructors free through the imports still counted, so the count after FreeLibrary
// is what the plug-in left.
std::size_t endSession(RandomPlayer& player, HMODULE module, const LongRun& run, Snapshots& heap) {
    std::size_t left = player.records().size() - player.removedRecords();
    hostEvents.clear();
    unloadPlugin(module, run.plugin);
    heap.pluginLeft = pluginBlocksInUse();
    heap.freesFromStartUp = pluginFreesFromStartUp();
    if (pluginBlocksOverflowed()) {
        player.breach("the plug-in held more blocks at once than the host can count");
    }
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
        // Within a session, the plug-in's blocks at idle frames stay as they were once the longest
        // list so far was started (the list's storage grows to it once).
        std::size_t longest = 0;
        bool haveReference = false;
        MemoryUse reference;
        unsigned long long referenceFrame = 0;
        while (player.sessionFrame() < player.sessionLength() && player.report.frames < frames &&
               player.breachBudgetLeft()) {
            playFrame(player);
            if (player.records().size() > longest) {
                longest = player.records().size();
                haveReference = false;
            }
            if (!player.idle()) {
                continue;
            }
            MemoryUse now = pluginBlocksInUse();
            if (!haveReference) {
                reference = now;
                referenceFrame = player.sessionFrame();
                haveReference = true;
            } else if (++steadySamples, !sameHeap(now, reference)) {
                player.breach("the plug-in's blocks changed within the session since frame " +
                              std::to_string(referenceFrame) + ": " + describeGrowth(reference, now));
                reference = now;
                referenceFrame = player.sessionFrame();
            }
        }
        std::size_t left = endSession(player, module, run, heap);
        last = memoryInUse();
        KeptBlocks kept = heap.kept();
        tally.add(kept, left, player.report.sessions == 1, "session " + std::to_string(player.report.sessions - 1));
        if (counting) {
            keptSince = sum(keptSince, sum(kept.fromStartUp, kept.fromSession));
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
    std::printf("heap growth %s, of which the unloads since kept %s\n", amount(growth(first, last)).c_str(),
                amount(keptSince).c_str());
    tally.print("session");
    std::printf("steady sessions: the plug-in's blocks at %llu idle frames, %s\n", steadySamples,
                player.report.breaches.empty() ? "none moved" : "see the breaches");
    if (!player.report.breaches.empty()) {
        std::printf("reproduce with: plumewake-host --soak %llu --seed %llu\n", player.report.frames,
                    static_cast<unsigned long long>(run.seed));
    }
    return player.report.breaches.empty() && tally.otherwise == 0 ? 0 : 1;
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
        }
        tally.add(heap.kept(), left, cycle == 0, "cycle " + std::to_string(cycle));
    }
    const SoakReport& report = player.report;
    std::printf("reloads %llu: unloaded idle %llu, with smoke on %llu, with a removal suspended %llu\n",
                report.sessions, ended[Idle], ended[Smoking], ended[Removing]);
    std::fputs(soakSummary(report).c_str(), stdout);
    std::printf("FreeLibrary called no native and left no module in %s\n",
                report.breaches.empty() ? "any cycle" : "every cycle but those above");
    std::printf("memory after the first cycle: %s\n", describeMemory(start).c_str());
    std::printf("memory at the end: %s\n", describeMemory(end).c_str());
    std::printf("each cycle after the first added: %s\n",
                describeGrowthEach(start, end, static_cast<std::int64_t>(report.sessions) - 1).c_str());
    std::printf("the first cycle kept %s from the module's start-up (not checked) and %s of the plug-in's "
                "blocks\n",
                amount(firstCycle.fromStartUp).c_str(), amount(firstCycle.fromSession).c_str());
    tally.print("cycle");
    return report.breaches.empty() && tally.otherwise == 0 ? 0 : 1;
}
