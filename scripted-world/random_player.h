// The seeded random player of both soaks: it sets up sessions (settings, vehicles with 0 to 4
// exhaust bones, a late asset), plays presses, holds, vehicle changes and the start answers -1
// and 0 frame by frame, and checks after every frame what the host saw against its own model
// of the controller: the natives of the frame, the clock readings that pace the decisions, and
// the host's ledger of live effects. Platform-neutral: the native soak and the bundled host
// drive the same player, each resuming its own script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scripted-world/world.h"

// Every situation the model checks, so that a short run can show it reached each one; a new
// behaviour of the controller gets its row here, where the player meets it.
enum class Situation {
    DecisionOnFoot,
    PressThatStarts,
    PressThatRemoves,
    PressHeldThrough,
    NotAPressAnswer,
    RemovalOnWrongVehicle,
    StartRefused,
    StartGivenHandleZero,
    StartWaitsForAsset,
    StartStopsAtMissingBone,
    SessionWithoutColours,
    WalkedAwayFromSmoke,
    LiveAtUnload,
    count
};

// What each situation is called in the run's tally.
const char* situationName(Situation situation);

struct SoakReport {
    std::uint64_t seed = 0;
    unsigned long long frames = 0;
    // One session is one load of the plug-in with its own settings and vehicles, up to its unload.
    unsigned long long sessions = 0;
    unsigned long long decisions = 0;
    // Decisions that read a press of the toggle control.
    unsigned long long presses = 0;
    unsigned long long wrongVehicleRemovals = 0;
    // Times the player left a vehicle on foot with the smoke still running on it.
    unsigned long long walkedAway = 0;
    unsigned long long effectsStarted = 0;
    unsigned long long effectsRemoved = 0;
    // Effects the host was still running when a session unloaded the plug-in.
    unsigned long long liveAtUnload = 0;
    // How often the run met each situation, by Situation.
    unsigned long long reached[static_cast<std::size_t>(Situation::count)] = {};
    // Each names the seed, the session and the frame; empty when every check held.
    std::vector<std::string> breaches;
};

// The figures, one per line, the tally of situations, and the breaches.
std::string soakSummary(const SoakReport& report);

// The names of the situations the run never met.
std::vector<std::string> unreachedSituations(const SoakReport& report);

// A count or seed of a soak's command line: decimal digits only, within 64 bits.
bool readWholeNumber(const std::string& text, unsigned long long& value);

class RandomPlayer {
public:
    RandomPlayer(std::uint64_t seed, std::size_t maxBreaches);

    // A fresh world for the next load (the host is reset first) and a length for the session;
    // returns the contents of Plumewake.ini, which the caller writes before loading.
    std::string beginSession();
    // Frames played in this session so far; the caller stops at sessionLength or on a breach.
    unsigned long long sessionFrame() const { return sessionFrame_; }
    unsigned long long sessionLength() const { return sessionLength_; }
    bool breachBudgetLeft() const { return report.breaches.size() < breachBudget_; }

    // The player's input for the next frame; then the caller resumes the script once.
    void beforeFrame();
    // Every check of the frame against the model; clears the frame's host events.
    void afterFrame();
    // After the unload: the figures of the session and the log's agreement with the presses.
    void endSession(const std::vector<std::string>& logLines);

    // Records a breach with the seed, session and frame that reproduce it.
    void breach(const std::string& what);

    // The model of the controller's list: one handle per record, -1 for a refused start, in
    // start order, all on one vehicle; the first removedRecords() are deleted already.
    const std::vector<std::int32_t>& records() const { return records_; }
    std::size_t removedRecords() const { return removed_; }
    std::int32_t smokingOn() const { return smokingOn_; }
    // Clock of the last decision; 0 at load.
    std::uint64_t lastDecision() const { return lastDecision_; }
    int colours() const { return colours_; }
    // Nothing listed, nothing live in the host, no answers queued: the plug-in holds no record.
    bool idle() const;

    SoakReport report;

private:
    std::uint64_t roll(std::uint64_t below) { return random_() % below; }
    bool chance(std::uint64_t perThousand) { return roll(1000) < perThousand; }
    void met(Situation situation) { ++report.reached[static_cast<std::size_t>(situation)]; }
    bool handleInUseOrQueued(std::int32_t handle) const;
    std::size_t bonesInOrder(std::int32_t vehicle) const;
    std::int32_t boneOf(std::int32_t vehicle, std::size_t record) const;

    void act();
    struct FrameCalls;
    void checkRemovalStep(const FrameCalls& calls);
    void checkDecision(const FrameCalls& calls);
    void checkStart(const FrameCalls& calls, std::int32_t vehicle);
    void beginRemoval(const FrameCalls& calls);
    void expectRemovalOf(const FrameCalls& calls, std::size_t record);
    void checkLedger();

    std::mt19937_64 random_;
    std::size_t breachBudget_;

    int colours_ = 0;
    std::vector<std::int32_t> vehicles_;
    unsigned long long sessionFrame_ = 0;
    unsigned long long sessionLength_ = 0;
    int held_ = 0;
    unsigned long long sessionPresses_ = 0;
    unsigned long long sessionWrongVehicle_ = 0;

    std::vector<std::int32_t> records_;
    std::size_t removed_ = 0;
    std::int32_t smokingOn_ = 0;
    std::uint64_t lastDecision_ = 0;

    // What the frame began with.
    std::uint64_t clockReadsBefore_ = 0;
    unsigned long long startedBefore_ = 0;
    unsigned long long removedBefore_ = 0;
    std::vector<LiveEffect> liveBefore_;
};
