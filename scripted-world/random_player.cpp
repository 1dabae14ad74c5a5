#include "scripted-world/random_player.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include "support-base/log_lines.h"

namespace {

constexpr std::uint64_t decisionInterval = 200;
constexpr int maxColors = 6;
const char* const boneNames[] = {"exhaust", "exhaust_2", "exhaust_3", "exhaust_4", "exhaust_5",
                                 "exhaust_6"};

// The calls of an effect's life that the model counts together, besides the starts and removals.
const char* const effectLabels[] = {"boneIndexByName",  "isParticleAssetLoaded", "useParticleAsset",
                                    "setLoopedColor",   "stopLooped",            "removeParticleFxFromEntity",
                                    "releaseParticleAsset"};

std::int32_t slotInt(const HostEvent& call, std::size_t slot) {
    return slot < call.slots.size() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(call.slots[slot])) : 0;
}

} // namespace

const char* situationName(Situation situation) {
    switch (situation) {
    case Situation::DecisionOnFoot: return "a decision on foot";
    case Situation::PressThatStarts: return "a press that starts smoke";
    case Situation::PressThatRemoves: return "a press that removes smoke";
    case Situation::PressHeldThrough: return "a press read from a held control";
    case Situation::NotAPressAnswer: return "a control answer that is not a press";
    case Situation::RemovalOnWrongVehicle: return "a removal on a wrong vehicle";
    case Situation::StartRefused: return "a start refused with handle -1";
    case Situation::StartGivenHandleZero: return "a start given handle 0";
    case Situation::StartWaitsForAsset: return "a start that requests the asset";
    case Situation::StartStopsAtMissingBone: return "a start that stops at a missing bone";
    case Situation::SessionWithoutColors: return "a session without colours";
    case Situation::WalkedAwayFromSmoke: return "walked away from smoke";
    case Situation::LiveAtUnload: return "smoke live at unload";
    case Situation::count: break;
    }
    return "?";
}

// What the host saw in one frame, by the kind of call.
struct RandomPlayer::FrameCalls {
    std::uint64_t clockReads = 0;
    // playerCharacter and vehicleOfCharacter: the tick's two natives.
    int tick = 0;
    // The two control natives.
    int control = 0;
    // The start natives in call order, and the handles given to removeParticleFx.
    std::vector<HostEvent> starts;
    std::vector<std::int32_t> removedHandles;
    // The other natives of an effect's life: bone lookups, assets, colours, stops.
    int effectCalls = 0;
    int assetRequests = 0;
    unsigned long long started = 0;
    unsigned long long removed = 0;
};

RandomPlayer::RandomPlayer(std::uint64_t seed, std::size_t maxBreaches)
    : random_(seed), breachBudget_(maxBreaches) {
    report.seed = seed;
    // Storage of one size all run long, so that the player never moves the heap it shares.
    liveBefore_.reserve(16);
    records_.reserve(8);
    vehicles_.reserve(8);
}

void RandomPlayer::breach(const std::string& what) {
    if (report.breaches.size() >= breachBudget_) {
        return;
    }
    std::ostringstream line;
    line << "seed " << report.seed << " session " << report.sessions << " frame " << sessionFrame_
         << " (run frame " << report.frames << "): " << what;
    report.breaches.push_back(line.str());
}

// A fresh load: its own settings file, vehicles with 0 to 4 exhaust bones, asset and clock.
std::string RandomPlayer::beginSession() {
    resetHost();
    colors_ = static_cast<int>(roll(maxColors + 1));
    std::ostringstream ini;
    ini << 51 + roll(200) << "\n";
    for (int i = 0; i < colors_; ++i) {
        ini << roll(256) << " " << roll(256) << " " << roll(256) << " " << 0.1 + 0.1 * roll(30) << "\n";
    }

    vehicles_.clear();
    std::size_t count = 1 + roll(4);
    for (std::size_t v = 0; v < count; ++v) {
        std::int32_t vehicle = static_cast<std::int32_t>(10 + v * 10 + roll(10));
        std::map<std::string, std::int32_t>& bones = world.bones[vehicle];
        std::uint64_t exhausts = roll(5);
        // Mostly the bones in order; sometimes one name is skipped, which ends the start early.
        std::uint64_t gap = chance(300) ? roll(5) : 99;
        std::int32_t index = static_cast<std::int32_t>(roll(3)); // bone index 0 is a real bone
        for (std::uint64_t b = 0, named = 0; named < exhausts && b < 6; ++b) {
            if (b == gap) {
                continue;
            }
            bones[boneNames[b]] = index;
            index += 1 + static_cast<std::int32_t>(roll(5));
            ++named;
        }
        bones["exhaust_1"] = 90; // never looked up
        bones["wheel_lf"] = 91;
        vehicles_.push_back(vehicle);
    }
    world.bones[99] = {}; // a vehicle without bones at all
    vehicles_.push_back(99);

    world.vehicle = chance(500) ? vehicles_[roll(vehicles_.size())] : 0;
    world.assetLoaded = chance(700) ? 1 : 0;
    world.clock = 300 + roll(100000);
    held_ = 0;
    sessionPresses_ = 0;
    sessionWrongVehicle_ = 0;
    sessionFrame_ = 0;
    records_.clear();
    removed_ = 0;
    smokingOn_ = 0;
    lastDecision_ = 0;
    // Short enough that a short run sees several loads, each with its own settings and vehicles.
    sessionLength_ = 200 + roll(2000);
    return ini.str();
}

bool RandomPlayer::idle() const {
    return records_.empty() && world.liveEffects.empty() && world.effectHandles.empty() &&
           world.assetLoadedAnswers.empty() && world.clockReadings.empty();
}

bool RandomPlayer::handleInUseOrQueued(std::int32_t handle) const {
    return std::any_of(world.liveEffects.begin(), world.liveEffects.end(),
                       [handle](const LiveEffect& e) { return e.handle == handle; }) ||
           std::find(world.effectHandles.begin(), world.effectHandles.end(), handle) !=
               world.effectHandles.end();
}

// How many effects a press starts on this vehicle: one per colour while the bones go on.
std::size_t RandomPlayer::bonesInOrder(std::int32_t vehicle) const {
    const auto& bones = world.bones.at(vehicle);
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(colors_) && bones.count(boneNames[n])) {
        ++n;
    }
    return n;
}

// The bone index that record k belongs on; -1 when the vehicle has no such bone.
std::int32_t RandomPlayer::boneOf(std::int32_t vehicle, std::size_t record) const {
    auto bones = world.bones.find(vehicle);
    if (bones == world.bones.end() || record >= std::size(boneNames)) {
        return -1;
    }
    auto bone = bones->second.find(boneNames[record]);
    return bone == bones->second.end() ? -1 : bone->second;
}

// The player's input for the next frame.
void RandomPlayer::act() {
    std::uint64_t kind = roll(100);
    if (kind < 70) {
        world.clock += 10 + roll(30);
    } else if (kind < 78) {
        // nothing moves: the host resumes twice within one tick
    } else if (kind < 88) {
        // right on the edge of the interval, or one past it
        std::uint64_t edge = lastDecision_ + decisionInterval + roll(2);
        world.clock = std::max(world.clock, edge);
    } else {
        world.clock += 100 + roll(900);
    }

    if (chance(15)) {
        std::int32_t before = world.vehicle;
        world.vehicle = chance(300) ? 0 : vehicles_[roll(vehicles_.size())];
        if (before != 0 && world.vehicle == 0 && !records_.empty()) {
            ++report.walkedAway;
            met(Situation::WalkedAwayFromSmoke);
        }
    }

    // Taps hold the control for a frame or two, which the pacing often misses; holds last
    // long enough to toggle several times.
    world.justPressed = 0;
    world.pressed = 0;
    if (held_ > 0) {
        --held_;
        world.pressed = 1;
    } else if (chance(40)) {
        world.justPressed = 1;
        held_ = chance(200) ? 20 + static_cast<int>(roll(200)) : static_cast<int>(roll(2));
    }
    if (chance(10)) {
        (chance(500) ? world.justPressed : world.pressed) = 2; // not a press
    }

    if (chance(10) && world.assetLoadedAnswers.empty()) {
        world.assetLoadedAnswers.assign(1 + roll(3), 0);
    }
    if (chance(20)) {
        world.effectHandles.push_back(-1);
    }
    if (chance(8) && !handleInUseOrQueued(0)) {
        world.effectHandles.push_back(0);
    }
}

void RandomPlayer::beforeFrame() {
    act();
    clockReadsBefore_ = clockReads;
    startedBefore_ = world.effectsStarted;
    removedBefore_ = world.effectsRemoved;
    liveBefore_ = world.liveEffects;
}

// One frame after the player's input: every check, then the frame's events are dropped.
void RandomPlayer::afterFrame() {
    ++report.frames;
    ++sessionFrame_;

    FrameCalls calls;
    for (const HostEvent& event : hostEvents) {
        if (event.kind == HostEventKind::Breach) {
            breach("host: " + event.what);
        }
        if (event.kind != HostEventKind::Native) {
            continue;
        }
        std::string label = nativeLabel(event.hash);
        if (label == "playerCharacter" || label == "vehicleOfCharacter") {
            ++calls.tick;
        } else if (label == "isControlJustPressed" || label == "isControlPressed") {
            ++calls.control;
        } else if (label == "startLoopedOnEntityBone" || label == "startLoopedOnEntity") {
            calls.starts.push_back(event);
        } else if (label == "removeParticleFx") {
            calls.removedHandles.push_back(slotInt(event, 0));
        } else if (label == "requestParticleAsset") {
            ++calls.assetRequests;
            ++calls.effectCalls;
        } else if (std::find(std::begin(effectLabels), std::end(effectLabels), label) != std::end(effectLabels)) {
            ++calls.effectCalls;
        } else {
            // Counted among the others, a new call would pass every check without being checked.
            breach("native " + label + " is not in the random player's model: teach afterFrame in "
                   "scripted-world/random_player.cpp what its call means in a frame");
        }
    }
    hostEvents.clear();
    for (const std::string& what : world.effectBreaches) {
        breach("ledger: " + what);
    }
    world.effectBreaches.clear();
    calls.clockReads = clockReads - clockReadsBefore_;
    calls.started = world.effectsStarted - startedBefore_;
    calls.removed = world.effectsRemoved - removedBefore_;

    if (removed_ > 0) {
        checkRemovalStep(calls);
    } else {
        checkDecision(calls);
    }
    checkLedger();
}

// Removal goes first to last, one record per resumption, with no tick and no start meanwhile;
// the resumption after the last one empties the list.
void RandomPlayer::checkRemovalStep(const FrameCalls& calls) {
    if (calls.tick != 0 || calls.clockReads != 0) {
        breach("a tick while a removal was under way");
    }
    if (!calls.starts.empty()) {
        breach("effects started while others were being removed");
    }
    if (removed_ < records_.size()) {
        expectRemovalOf(calls, removed_);
        ++removed_;
        return;
    }
    if (!calls.removedHandles.empty() || calls.effectCalls != 0) {
        breach("the list was emptied with records still in it");
    }
    records_.clear();
    removed_ = 0;
    smokingOn_ = 0;
}

// Record k goes in this resumption, and only it: a refused one asks nothing of the host.
void RandomPlayer::expectRemovalOf(const FrameCalls& calls, std::size_t record) {
    std::int32_t handle = records_[record];
    std::vector<std::int32_t> expected;
    if (handle != -1) {
        expected.push_back(handle);
    }
    if (calls.removedHandles.size() > 1 || calls.removed > 1) {
        breach("more than one effect removed in one resumption");
    } else if (calls.removedHandles != expected || calls.removed != expected.size()) {
        breach("removal of entry " + std::to_string(record) + " (effect " + std::to_string(handle) +
               ") took " + std::to_string(calls.removedHandles.size()) + " removals in its resumption");
    }
}

void RandomPlayer::beginRemoval(const FrameCalls& calls) {
    if (!calls.starts.empty()) {
        breach("effects started while others were being removed");
    }
    expectRemovalOf(calls, 0);
    removed_ = 1;
}

void RandomPlayer::checkDecision(const FrameCalls& calls) {
    bool expectDecision = world.clock > lastDecision_ + decisionInterval;
    if (calls.tick != 2) {
        breach("the tick called " + std::to_string(calls.tick) + " natives for the character and vehicle");
    }
    // The tick reads the clock once; a decision takes a fresh reading as its time.
    if (calls.clockReads != 1 && calls.clockReads != 2) {
        breach("the clock was read " + std::to_string(calls.clockReads) + " times in one tick");
    }
    bool decided = calls.clockReads == 2;
    if (decided != expectDecision) {
        breach(std::string(decided ? "a decision" : "no decision") + " at clock " +
               std::to_string(world.clock) + ", last decision at " + std::to_string(lastDecision_));
    }
    bool changes = !calls.starts.empty() || !calls.removedHandles.empty() || calls.effectCalls != 0;
    if (!decided) {
        if (changes || calls.control != 0) {
            breach("effects changed without a decision");
        }
        return;
    }
    ++report.decisions;
    lastDecision_ = world.clock;
    std::int32_t vehicle = world.vehicle;
    if (vehicle == 0) {
        met(Situation::DecisionOnFoot);
        if (changes || calls.control != 0) {
            breach("the list changed while the character was on foot");
        }
        return;
    }
    if (!records_.empty() && vehicle != smokingOn_) {
        ++report.wrongVehicleRemovals;
        ++sessionWrongVehicle_;
        met(Situation::RemovalOnWrongVehicle);
        if (calls.control != 0) {
            breach("the control was read at a removal on a wrong vehicle");
        }
        beginRemoval(calls);
        return;
    }
    if (calls.control == 0) {
        breach("a decision in a vehicle did not read the control");
    }
    bool press = world.justPressed == 1 || world.pressed == 1;
    if (!press && (world.justPressed != 0 || world.pressed != 0)) {
        met(Situation::NotAPressAnswer);
    }
    if (press && world.justPressed != 1) {
        met(Situation::PressHeldThrough);
    }
    if (!press) {
        if (changes) {
            breach("the list changed at a decision without a press");
        }
        return;
    }
    ++report.presses;
    ++sessionPresses_;
    if (!records_.empty()) {
        met(Situation::PressThatRemoves);
        beginRemoval(calls);
        return;
    }
    met(Situation::PressThatStarts);
    checkStart(calls, vehicle);
}

// A press on an idle vehicle starts one effect per colour while the bones go on, each on its bone.
void RandomPlayer::checkStart(const FrameCalls& calls, std::int32_t vehicle) {
    std::size_t expected = bonesInOrder(vehicle);
    if (expected < static_cast<std::size_t>(colors_)) {
        met(Situation::StartStopsAtMissingBone);
    }
    if (calls.assetRequests != 0) {
        met(Situation::StartWaitsForAsset);
    }
    if (calls.starts.size() != expected) {
        breach("a press on vehicle " + std::to_string(vehicle) + " started " +
               std::to_string(calls.starts.size()) + " effects, its bones allow " + std::to_string(expected));
    }
    if (!calls.removedHandles.empty()) {
        breach("a press on an idle vehicle removed an effect");
    }
    for (std::size_t k = 0; k < calls.starts.size(); ++k) {
        const HostEvent& start = calls.starts[k];
        bool onBone = nativeLabel(start.hash) == "startLoopedOnEntityBone";
        if (slotInt(start, 1) != vehicle || !onBone || slotInt(start, 8) != boneOf(vehicle, k)) {
            breach("entry " + std::to_string(k) + " is not on the bone " +
                   std::string(k < std::size(boneNames) ? boneNames[k] : "?") + " of its vehicle");
        }
        if (start.result == -1) {
            met(Situation::StartRefused);
        } else if (start.result == 0) {
            met(Situation::StartGivenHandleZero);
        }
        records_.push_back(start.result);
    }
    std::size_t refused = static_cast<std::size_t>(std::count(records_.begin(), records_.end(), -1));
    if (calls.started + refused != records_.size()) {
        breach("the host started " + std::to_string(calls.started) + " effects for " +
               std::to_string(records_.size()) + " records");
    }
    smokingOn_ = records_.empty() ? 0 : vehicle;
}

// The host's ledger against the model: exactly the listed effects run, each on its bone.
void RandomPlayer::checkLedger() {
    if (records_.size() > static_cast<std::size_t>(colors_)) {
        breach("more effects than colours");
    }
    std::vector<std::size_t> listed;
    for (std::size_t k = removed_; k < records_.size(); ++k) {
        if (records_[k] != -1) {
            listed.push_back(k);
        }
    }
    if (world.liveEffects.size() != listed.size()) {
        breach("the host runs " + std::to_string(world.liveEffects.size()) + " effects, the list holds " +
               std::to_string(listed.size()));
    } else {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const LiveEffect& live = world.liveEffects[i];
            std::size_t k = listed[i];
            if (live.handle != records_[k]) {
                breach("entry " + std::to_string(k) + " holds effect " + std::to_string(records_[k]) +
                       ", which the host does not run");
            } else if (live.entity != smokingOn_ || live.bone != boneOf(smokingOn_, k)) {
                breach("entry " + std::to_string(k) + " is not on the bone " +
                       std::string(k < std::size(boneNames) ? boneNames[k] : "?") + " of its vehicle");
            }
        }
    }
    for (const LiveEffect& live : world.liveEffects) {
        if (live.stopped) {
            breach("effect " + std::to_string(live.handle) + " stopped but not removed");
        }
    }
}

// The figures of the session, and the log's agreement with the decisions the player saw.
void RandomPlayer::endSession(const std::vector<std::string>& logLines) {
    report.liveAtUnload += world.liveEffects.size();
    if (!world.liveEffects.empty()) {
        met(Situation::LiveAtUnload);
    }
    if (colors_ == 0) {
        met(Situation::SessionWithoutColors);
    }
    report.effectsStarted += world.effectsStarted;
    report.effectsRemoved += world.effectsRemoved;
    auto countOf = [&logLines](const std::string& text) {
        return static_cast<unsigned long long>(std::count(logLines.begin(), logLines.end(), text));
    };
    if (countOf(logText::pressed) != sessionPresses_) {
        breach("the log shows " + std::to_string(countOf(logText::pressed)) + " presses, the player made " +
               std::to_string(sessionPresses_));
    }
    if (countOf(logText::removingOnWrongVehicle) != sessionWrongVehicle_) {
        breach("the log shows a different number of removals on a wrong vehicle");
    }
    ++report.sessions;
}

std::string soakSummary(const SoakReport& report) {
    std::ostringstream text;
    text << "seed " << report.seed << "\n"
         << "frames " << report.frames << " in " << report.sessions << " sessions\n"
         << "decisions " << report.decisions << ", presses " << report.presses
         << ", removals on a wrong vehicle " << report.wrongVehicleRemovals << ", walked away from smoke "
         << report.walkedAway << "\n"
         << "effects started " << report.effectsStarted << ", removed " << report.effectsRemoved
         << ", live at unload " << report.liveAtUnload << "\n"
         << "situations met:\n";
    for (std::size_t i = 0; i < static_cast<std::size_t>(Situation::count); ++i) {
        text << "  " << situationName(static_cast<Situation>(i)) << ": " << report.reached[i] << "\n";
    }
    text << "breaches " << report.breaches.size() << "\n";
    for (const std::string& line : report.breaches) {
        text << "  " << line << "\n";
    }
    return text.str();
}

std::vector<std::string> unreachedSituations(const SoakReport& report) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < static_cast<std::size_t>(Situation::count); ++i) {
        if (report.reached[i] == 0) {
            names.push_back(situationName(static_cast<Situation>(i)));
        }
    }
    return names;
}
