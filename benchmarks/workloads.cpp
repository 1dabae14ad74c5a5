/*
 * Builds the benchmark rows, and the steps that bring the plug-in and the null host into each
 * row's starting state. openWorkloads must run before any row is prepared, since the steps change
 * into directories under workDir, which closeWorkloads deletes. A prepare step steers updateSmoke
 * through nullAnswer, nullClock and nullClockStep, and looks at the plug-in's own lastUpdateTick,
 * activeEffects and smokeColors to see what the row before has left.
 */
#include "benchmarks/workloads.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "benchmarks/baseline.h"
#include "benchmarks/null_host.h"
#include "log/log.h"
#include "settings/settings.h"
#include "smoke/smoke.h"
#include "support-base/files.h"

namespace fs = std::filesystem;

namespace {

fs::path workDir;
// Whether the log is being written, once openWorkloads has opened it one way or the other.
enum class LogState { Unknown, Written, NotWritten } logState = LogState::Unknown;

const std::uint32_t effectCounts[] = {1, 4, 16, 64};
// The first entry is the one a quick run keeps, and the only one whose settings row has a warm-up.
const std::uint32_t groupCounts[] = {10, 1000, 100000};
const std::uint32_t frameCalls = 1000;

fs::path settingsDir(std::uint32_t groups) { return workDir / ("settings-" + std::to_string(groups)); }

void enterDir(const fs::path& dir) {
    if (chdir(dir.c_str()) != 0) {
        std::abort();
    }
}

// Written: Plumewake.log in log/. Not written: the plug-in's own failure path, a log that cannot be
// created (a directory holds its name), after which every line is dropped.
void useLog(bool written, bool fresh = false) {
    LogState wanted = written ? LogState::Written : LogState::NotWritten;
    if (logState == wanted && !fresh) {
        return;
    }
    logStream.close();
    enterDir(workDir / (written ? "log" : "nolog"));
    openLog();
    logState = wanted;
}

void writeSettings(std::uint32_t groups) {
    fs::create_directories(settingsDir(groups));
    std::ofstream file(settingsDir(groups) / "Plumewake.ini");
    file << "86\n";
    for (std::uint32_t i = 0; i < groups; ++i) {
        // Group 3 is written as "3 21 39 0.625": the remainders keep colours within 0 to 255, and
        // the last number cycles through eight values from 0.25 to 1.125.
        file << i % 256 << ' ' << i * 7 % 256 << ' ' << i * 13 % 256 << ' ' << 0.25 + (i % 8) * 0.125
             << '\n';
    }
}

void useColors(std::uint32_t count) {
    // Only the count matters to the rows, so a list of the right length is kept whatever its
    // colours.
    if (smokeColors.size() != count) {
        smokeColors.assign(count, SmokeColor{255.0f, 64.0f, 0.0f, 1.5f});
    }
}

// The next call decides, with the control pressed, in vehicle 1.
void armPress() {
    nullAnswer = 1;
    nullClockStep = 0;
    // With the step at 0 the next reading is exactly 201 past the last decision, just over the 200
    // that must be exceeded.
    nullClock = lastUpdateTick + 201;
}

void press() {
    armPress();
    updateSmoke();
}

void stopSmoke() {
    // A press is a toggle: with no effects active it would start some, so it is sent only when
    // there are some to remove.
    if (!activeEffects.empty()) {
        press();
    }
}

// Smoking on vehicle 1 with one effect per colour: every bone is present in the null host.
void startSmoke(std::uint32_t effects) {
    useColors(effects);
    // Going from 4 effects to 16 takes two presses, one to remove the old and one to start the
    // new; from none, stopSmoke does nothing and one press is enough.
    if (activeEffects.size() != effects) {
        stopSmoke();
        press();
    }
}

// The next call takes no decision: the clock stands where the last decision left it.
void prepareIdle() {
    nullAnswer = 1;
    // A still clock lets the row make all its calls back to back: none of them brings a decision
    // nearer.
    nullClockStep = 0;
    nullClock = lastUpdateTick;
}

// Every call decides, with this answer from every native.
void prepareDeciding(std::uint64_t answer) {
    // Must come first: the press inside sets nullAnswer and nullClockStep for itself and would
    // overwrite the values below.
    stopSmoke();
    nullAnswer = answer;
    nullClockStep = 201;
}

std::string logSuffix(bool written) { return written ? "log" : "nolog"; }
std::string logText(bool written) { return written ? "log written" : "log not written"; }
std::string effectsText(std::uint32_t effects) {
    return std::to_string(effects) + (effects == 1 ? " effect" : " effects");
}

} // namespace

void openWorkloads(bool quick) {
    workDir = makeTemporaryFolder("plumewake-bench");
    fs::create_directories(workDir / "log");
    // A directory with the log's name, which makes opening the log fail for the "nolog" rows.
    fs::create_directories(workDir / "nolog" / "Plumewake.log");
    for (std::uint32_t groups : groupCounts) {
        if (!quick || groups == groupCounts[0]) {
            writeSettings(groups);
        }
    }
    // The idle and deciding rows do not choose a log themselves, so they run with the one opened
    // here or left by an earlier row.
    useLog(true);
}

void closeWorkloads() {
    logStream.close();
    // The process may be standing inside workDir, so it moves out before the tree is removed.
    enterDir(fs::temp_directory_path());
    fs::remove_all(workDir);
}

std::vector<Workload> workloads(bool quick) {
    std::uint32_t calls = quick ? 10 : frameCalls;
    std::vector<Workload> list;
    list.push_back({"idle", "Idle frame (no decision)", 0, "", calls, true, prepareIdle, updateSmoke});
    list.push_back({"baseline", "Idle frame baseline (two natives, one clock reading)", 0, "", calls,
                    true, prepareIdle, idleFrameBaseline});
    list.push_back({"decide/vehicle", "Deciding frame, in a vehicle, no press", 0, "", calls, true,
                    [] { prepareDeciding(2); }, updateSmoke});
    list.push_back({"decide/foot", "Deciding frame, on foot", 0, "", calls, true,
                    [] { prepareDeciding(0); }, updateSmoke});

    for (bool written : {true, false}) {
        for (std::uint32_t effects : effectCounts) {
            if (quick && effects != 4) {
                continue;
            }
            std::string n = std::to_string(effects);
            // The prepare step runs long after this loop has ended, so it captures the count and
            // the log choice by value.
            list.push_back({"start/" + n + "/" + logSuffix(written),
                            "Press starting " + effectsText(effects) + ", " + logText(written), effects,
                            "effect", 1, true,
                            [=] {
                                useLog(written);
                                useColors(effects);
                                // The warm-up call leaves its effects running; without this the
                                // measured press would remove them instead of starting them.
                                stopSmoke();
                                armPress();
                            },
                            updateSmoke});
            list.push_back({"remove/" + n + "/" + logSuffix(written),
                            "Press removing " + effectsText(effects) + ", " + logText(written), effects,
                            "effect", 1, true,
                            [=] {
                                useLog(written);
                                startSmoke(effects);
                                // startSmoke may just have pressed, which moves lastUpdateTick, so
                                // the clock is set past that decision again.
                                armPress();
                            },
                            updateSmoke});
        }
    }

    for (bool written : {true, false}) {
        for (std::uint32_t groups : groupCounts) {
            if (quick && groups != groupCounts[0]) {
                continue;
            }
            std::string n = std::to_string(groups);
            list.push_back({"settings/" + n + "/" + logSuffix(written),
                            "Reading " + n + " colour groups, " + logText(written), groups, "group",
                            1, groups == groupCounts[0],
                            [=] {
                                // A fresh log each time, so that it does not grow without end.
                                useLog(written, written);
                                // The swap gives the storage back, which clear() would keep, so
                                // every read starts with no capacity.
                                std::vector<SmokeColor>().swap(smokeColors);
                                // Comes after useLog, which may change directory itself;
                                // readSettings has to run where this row's Plumewake.ini lies.
                                enterDir(settingsDir(groups));
                            },
                            readSettings});
        }
    }
    return list;
}
