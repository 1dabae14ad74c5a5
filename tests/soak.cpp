/*
 * Plays random sessions against the plug-in and checks each frame against a small model of what
 * the script may do. runSoak moves into a scratch directory and runs a RandomPlayer, which repeats
 * playSession until the frames or the breaches are used up. A session writes a settings file,
 * attaches the plug-in and calls frame in a loop: act changes the world, resumeScript lets the
 * script run once, and the check methods compare the lists and counters from before and after. The
 * player and the plug-in meet in globals such as world, activeEffects and lastUpdateTick, so
 * setUpSession has to come before the attach, and both ends of a session reset them.
 */
#include "tests/soak.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/fixture.h"
#include "host/entry.h"
#include "settings/settings.h"
#include "smoke/smoke.h"

namespace {

// A decision is due only when the clock is more than this past the last one: after a decision at
// 1000, tick 1200 brings none and 1201 does.
constexpr std::uint64_t decisionInterval = 200;
// Must not exceed the number of bone names, since bonesInOrder indexes boneNames with any value
// below the colour count.
constexpr int maxColours = 6;
// The order matters: entry k of the effect list is expected on the k-th name here.
const char* const boneNames[] = {"exhaust", "exhaust_2", "exhaust_3", "exhaust_4", "exhaust_5",
                                 "exhaust_6"};

class RandomPlayer {
public:
    RandomPlayer(std::uint64_t seed, unsigned long long frames, std::size_t maxBreaches)
        : random(seed), frameBudget(frames), breachBudget(maxBreaches) {
        report.seed = seed;
    }

    // The budgets are tested here between sessions and again in playSession between frames, so a
    // run can end in the middle of a session. A frame budget of 0 plays no session at all.
    SoakReport run() {
        while (report.frames < frameBudget && report.breaches.size() < breachBudget) {
            playSession();
        }
        return report;
    }

private:
    // Gives 0 to below - 1, and below must not be 0. Each call uses up one number of the sequence,
    // so adding, dropping or reordering a roll changes what every seed plays. The plain remainder
    // keeps a seed's run the same across standard libraries, which std::uniform_int_distribution
    // does not promise.
    std::uint64_t roll(std::uint64_t below) { return random() % below; }
    bool chance(std::uint64_t perThousand) { return roll(1000) < perThousand; }

    // Breaches past the budget are dropped, so one bad frame cannot overfill the report. The
    // session number counts finished sessions, so the first session is reported as 0.
    void breach(const std::string& what) {
        if (report.breaches.size() >= breachBudget) {
            return;
        }
        std::ostringstream line;
        line << "seed " << report.seed << " session " << report.sessions << " frame "
             << sessionFrame << " (run frame " << report.frames << "): " << what;
        report.breaches.push_back(line.str());
    }

    // A fresh load: its own settings file, vehicles with 0 to 4 exhaust bones, asset and clock.
    void setUpSession() {
        resetHost();
        resetPluginState();
        // Gives 0 to 6. With no colours a press is still counted, but it is expected to start
        // nothing.
        colours = static_cast<int>(roll(maxColours + 1));
        std::ostringstream ini;
        ini << 51 + roll(200) << "\n";
        for (int i = 0; i < colours; ++i) {
            // The last number runs from 0.1 to 3.0. The rolls in this chain keep their order
            // because C++17 evaluates the operands of << from left to right.
            ini << roll(256) << " " << roll(256) << " " << roll(256) << " " << 0.1 + 0.1 * roll(30) << "\n";
        }
        writeFile("Plumewake.ini", ini.str());

        vehicles.clear();
        std::size_t count = 1 + roll(4);
        for (std::size_t v = 0; v < count; ++v) {
            // Gives 10 to 19 for the first vehicle, 20 to 29 for the second and so on, so handles
            // never collide with each other, with 0 for on foot, or with 99 below.
            std::int32_t vehicle = static_cast<std::int32_t>(10 + v * 10 + roll(10));
            std::map<std::string, std::int32_t>& bones = world.bones[vehicle];
            std::uint64_t exhausts = roll(5);
            // Mostly the bones in order; sometimes one name is skipped, which ends the start early.
            std::uint64_t gap = chance(300) ? roll(5) : 99;
            std::int32_t index = static_cast<std::int32_t>(roll(3)); // bone index 0 is a real bone
            // A skipped name does not use up an exhaust. With three exhausts and gap 1 the bones
            // are exhaust, exhaust_3 and exhaust_4, and bonesInOrder then stops at 1. The gap
            // value 99 matches no name.
            for (std::uint64_t b = 0, named = 0; named < exhausts && b < 6; ++b) {
                if (b == gap) {
                    continue;
                }
                bones[boneNames[b]] = index;
                // The index grows by at least 1, so two exhausts of one vehicle never share a bone
                // and checkInvariants can tell an effect on the wrong one.
                index += 1 + static_cast<std::int32_t>(roll(5));
                ++named;
            }
            bones["exhaust_1"] = 90; // never looked up
            bones["wheel_lf"] = 91;
            vehicles.push_back(vehicle);
        }
        // The empty entry is needed: bonesInOrder looks vehicles up with at(), which throws for a
        // missing key.
        world.bones[99] = {}; // a vehicle without bones at all
        vehicles.push_back(99);

        world.vehicle = chance(500) ? vehicles[roll(vehicles.size())] : 0;
        world.assetLoaded = chance(700) ? 1 : 0;
        // At least 300, which is past 0 + 200, so the model expects a decision in the very first
        // frame.
        world.clock = 300 + roll(100000);
        modelLastDecision = 0;
        held = 0;
        obligationDeadline = 0;
        obligation = false;
        sessionPresses = 0;
        sessionWrongVehicle = 0;
    }

    // The player's input for the next frame.
    void act() {
        std::uint64_t kind = roll(100);
        if (kind < 70) {
            world.clock += 10 + roll(30);
        } else if (kind < 78) {
            // nothing moves: the host resumes twice within one tick
        } else if (kind < 88) {
            // right on the edge of the interval, or one past it
            std::uint64_t edge = lastUpdateTick + decisionInterval + roll(2);
            // The edge is 200 or 201 ticks after the last update, the last tick without a decision
            // and the first with one. The maximum keeps the clock from running backwards when it
            // is already beyond that.
            world.clock = std::max(world.clock, edge);
        } else {
            world.clock += 100 + roll(900);
        }

        // A move can lead straight from one vehicle to another, which is how smoke comes to be on
        // the wrong vehicle. The new pick may also be the same vehicle again.
        if (chance(15)) {
            std::int32_t before = world.vehicle;
            world.vehicle = chance(300) ? 0 : vehicles[roll(vehicles.size())];
            if (before != 0 && world.vehicle == 0 && !activeEffects.empty()) {
                ++report.walkedAway;
            }
        }

        // Taps hold the control for a frame or two, which the pacing often misses; holds last
        // long enough to toggle several times.
        world.justPressed = 0;
        world.pressed = 0;
        // While held counts down no new tap can begin. With held at 1, the tap frame sets
        // justPressed, the next frame sets pressed, and the one after is free again.
        if (held > 0) {
            --held;
            world.pressed = 1;
        } else if (chance(40)) {
            world.justPressed = 1;
            held = chance(200) ? 20 + static_cast<int>(roll(200)) : static_cast<int>(roll(2));
        }
        // The 2 may overwrite a real press from the lines above. checkDecision compares with 1, so
        // it then expects no press unless the other field is still 1.
        if (chance(10)) {
            (chance(500) ? world.justPressed : world.pressed) = 2; // not a press
        }

        if (chance(10) && world.assetLoadedAnswers.empty()) {
            world.assetLoadedAnswers.assign(1 + roll(3), 0);
        }
        if (chance(20)) {
            world.effectHandles.push_back(-1);
        }
        // 0 is a valid handle, unlike -1. It is queued only when free, because the ledger reports
        // a live handle that is handed out again, and that breach would be the player's doing and
        // not the script's.
        if (chance(8) && !handleInUseOrQueued(0)) {
            world.effectHandles.push_back(0);
        }
    }

    bool handleInUseOrQueued(std::int32_t handle) const {
        return std::any_of(world.liveEffects.begin(), world.liveEffects.end(),
                           [handle](const LiveEffect& e) { return e.handle == handle; }) ||
               std::find(world.effectHandles.begin(), world.effectHandles.end(), handle) !=
                   world.effectHandles.end();
    }

    // How many effects a press starts on this vehicle: one per colour while the bones go on.
    std::size_t bonesInOrder(std::int32_t vehicle) const {
        // Counts up to the first missing name or the last colour. With 4 colours and the bones
        // exhaust, exhaust_2 and exhaust_4 the result is 2.
        const auto& bones = world.bones.at(vehicle);
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(colours) && bones.count(boneNames[n])) {
            ++n;
        }
        return n;
    }

    // Removed records stay in the list as null pointers until it is emptied, so the number of
    // leading nulls tells how far a removal has come: {null, null, c} gives 2.
    static std::size_t removedPrefix(const std::vector<LoopedEffect*>& list) {
        std::size_t n = 0;
        while (n < list.size() && list[n] == nullptr) {
            ++n;
        }
        return n;
    }

    // One frame: the player's input, one resumption of the script, then every check.
    void frame() {
        act();
        // The copy is taken after act and before the script runs, so every later difference comes
        // from this one resumption.
        std::vector<LoopedEffect*> before = activeEffects;
        bool removing = removedPrefix(before) > 0;
        // The records may be gone after the frame: only their addresses are compared then.
        std::int32_t smokingOn = before.empty() || removing ? 0 : before.front()->entity;
        std::uint64_t lastBefore = lastUpdateTick;
        unsigned long long startedBefore = world.effectsStarted;
        unsigned long long removedBefore = world.effectsRemoved;
        // No decision is expected while a removal is under way, however far the clock has moved.
        bool expectDecision = !removing && world.clock > modelLastDecision + decisionInterval;

        if (!resumeScript()) {
            breach("the script ended");
        }
        ++report.frames;
        ++sessionFrame;

        for (const HostEvent& event : hostEvents) {
            if (event.kind == HostEventKind::Breach) {
                breach("host: " + event.what);
            }
        }
        // Emptied every frame so that a breach is reported once, with the frame it happened in.
        hostEvents.clear();
        for (const std::string& what : world.effectBreaches) {
            breach("ledger: " + what);
        }
        world.effectBreaches.clear();

        // A decision shows only as a changed lastUpdateTick.
        bool decided = lastUpdateTick != lastBefore;
        if (decided != expectDecision) {
            breach(std::string(decided ? "a decision" : "no decision") + " at clock " +
                   std::to_string(world.clock) + ", last decision at " + std::to_string(modelLastDecision));
        }
        unsigned long long started = world.effectsStarted - startedBefore;
        unsigned long long removed = world.effectsRemoved - removedBefore;

        // Comes before checkDecision, which may set the obligation in this same frame. The step
        // that begins a removal is thus judged by expectRemoval, and only the later steps are
        // judged here.
        if (removing || obligation) {
            checkRemovalStep(before, removed);
        }
        if (decided) {
            ++report.decisions;
            // Follows the script even after a decision at the wrong time, so that one slip does
            // not make the following frames look wrong too.
            modelLastDecision = world.clock;
            if (!removing) {
                checkDecision(before, smokingOn, started);
            }
        } else if (!removing && (started || removed || activeEffects != before)) {
            breach("effects changed without a decision");
        }
        // The obligation may have been set a moment ago by checkDecision, so the frame that begins
        // a removal may not start effects either.
        if (started && (removing || obligation)) {
            breach("effects started while others were being removed");
        }
        checkInvariants();
    }

    // Removal goes first to last, one record per resumption, and ends by its deadline.
    void checkRemovalStep(const std::vector<LoopedEffect*>& before, unsigned long long removed) {
        std::size_t was = removedPrefix(before);
        // The list may be emptied only in a resumption that began with every record already null,
        // which is one resumption after the last record went.
        if (activeEffects.empty()) {
            if (was != before.size()) {
                breach("the list was emptied with records still in it");
            }
            obligation = false;
            return;
        }
        std::size_t now = removedPrefix(activeEffects);
        if (now != was + 1) {
            breach("removal took " + std::to_string(now - was) + " records in one resumption");
        }
        // None is allowed as well, since a record with handle -1 has no running effect to remove.
        if (removed > 1) {
            breach("more than one effect removed in one resumption");
        }
        if (obligation && sessionFrame >= obligationDeadline) {
            breach("the smoke was not all removed within one resumption per effect");
            // Dropped after the report, so an overdue removal is not reported again in every later
            // frame.
            obligation = false;
        }
    }

    void checkDecision(const std::vector<LoopedEffect*>& before, std::int32_t smokingOn,
                       unsigned long long started) {
        std::int32_t vehicle = world.vehicle;
        // On foot nothing may change, not even by a press: smoke left on a vehicle keeps running.
        if (vehicle == 0) {
            if (activeEffects != before) {
                breach("the list changed while the character was on foot");
            }
            return;
        }
        bool smoking = !before.empty();
        bool press = world.justPressed == 1 || world.pressed == 1;
        // Tested before the press, because smoke on another vehicle has to go with or without one.
        // A press read at such a decision is not counted, and checkLog relies on that.
        if (smoking && vehicle != smokingOn) {
            ++report.wrongVehicleRemovals;
            ++sessionWrongVehicle;
            expectRemoval(before);
            return;
        }
        if (!press) {
            if (activeEffects != before) {
                breach("the list changed at a decision without a press");
            }
            return;
        }
        ++report.presses;
        ++sessionPresses;
        if (smoking) {
            expectRemoval(before);
            return;
        }
        std::size_t expected = bonesInOrder(vehicle);
        if (activeEffects.size() != expected) {
            breach("a press on vehicle " + std::to_string(vehicle) + " started " +
                   std::to_string(activeEffects.size()) + " effects, its bones allow " +
                   std::to_string(expected));
        }
        std::size_t refused = static_cast<std::size_t>(std::count_if(
            activeEffects.begin(), activeEffects.end(), [](const LoopedEffect* e) { return e && e->handle == -1; }));
        // A refused start still leaves a record, with handle -1. Three records with one refused
        // must therefore match two effects started by the host.
        if (started + refused != activeEffects.size()) {
            breach("the host started " + std::to_string(started) + " effects for " +
                   std::to_string(activeEffects.size()) + " records");
        }
    }

    void expectRemoval(const std::vector<LoopedEffect*>& before) {
        if (removedPrefix(activeEffects) != 1 && !activeEffects.empty()) {
            breach("the removal did not begin at the decision");
        }
        obligation = true;
        // One resumption per effect after this one. With two effects and a decision in frame 50
        // the deadline is 52: the first goes in frame 50, the second in 51, and the list must be
        // empty after 52.
        obligationDeadline = sessionFrame + before.size();
    }

    // The controller's invariants and the ledger's agreement with them.
    void checkInvariants() {
        const std::vector<LoopedEffect*>& list = activeEffects;
        if (list.size() > smokeColors.size()) {
            breach("more effects than colours");
        }
        std::vector<std::int32_t> listed;
        std::int32_t vehicle = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const LoopedEffect* effect = list[k];
            if (!effect) {
                // Nulls may stand only at the front: {null, b, c} holds, {a, null, c} does not.
                if (k > 0 && list[k - 1]) {
                    breach("a removed record after a listed one");
                }
                continue;
            }
            if (vehicle == 0) {
                vehicle = effect->entity;
            } else if (effect->entity != vehicle) {
                breach("the list spans two vehicles");
            }
            // The host runs nothing for a refused start, so the entry is neither looked up nor
            // counted.
            if (effect->handle == -1) {
                continue;
            }
            listed.push_back(effect->handle);
            auto live = std::find_if(world.liveEffects.begin(), world.liveEffects.end(),
                                     [effect](const LiveEffect& e) { return e.handle == effect->handle; });
            if (live == world.liveEffects.end()) {
                breach("entry " + std::to_string(k) + " holds effect " + std::to_string(effect->handle) +
                       ", which the host does not run");
                continue;
            }
            auto bones = world.bones.find(effect->entity);
            bool onItsBone = false;
            // Position k still gives the bone during a removal, because removed entries keep their
            // places.
            if (bones != world.bones.end() && k < std::size(boneNames)) {
                auto bone = bones->second.find(boneNames[k]);
                onItsBone = bone != bones->second.end() && live->bone == bone->second;
            }
            if (live->entity != effect->entity || !onItsBone) {
                breach("entry " + std::to_string(k) + " is not on the bone " +
                       std::string(k < std::size(boneNames) ? boneNames[k] : "?") + " of its vehicle");
            }
        }
        // Catches effects that still run after the list has lost them, which the loop over the
        // list cannot see.
        if (world.liveEffects.size() != listed.size()) {
            breach("the host runs " + std::to_string(world.liveEffects.size()) + " effects, the list holds " +
                   std::to_string(listed.size()));
        }
        // A stop and its removal must fall in the same resumption, as this runs after each one.
        for (const LiveEffect& live : world.liveEffects) {
            if (live.stopped) {
                breach("effect " + std::to_string(live.handle) + " stopped but not removed");
            }
        }
    }

    // The log agrees with the decisions the player saw.
    void checkLog() {
        std::vector<std::string> lines = logLines();
        auto countOf = [&lines](const char* text) {
            // Only whole lines equal to the text are counted, not lines that merely contain it.
            return static_cast<unsigned long long>(std::count(lines.begin(), lines.end(), text));
        };
        if (countOf("control pressed") != sessionPresses) {
            breach("the log shows " + std::to_string(countOf("control pressed")) + " presses, the player made " +
                   std::to_string(sessionPresses));
        }
        if (countOf("removing smoke on wrong vehicle") != sessionWrongVehicle) {
            breach("the log shows a different number of removals on a wrong vehicle");
        }
    }

    void playSession() {
        setUpSession();
        sessionFrame = 0;
        unsigned long long length = 200 + roll(20000);
        DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
        while (sessionFrame < length && report.frames < frameBudget && report.breaches.size() < breachBudget) {
            frame();
        }
        // The totals and the log are read before the script is stopped and the host is reset.
        report.liveAtUnload += world.liveEffects.size();
        report.effectsStarted += world.effectsStarted;
        report.effectsRemoved += world.effectsRemoved;
        checkLog();
        stopScript();
        DllMain(testModule, DLL_PROCESS_DETACH, nullptr);
        // Raised after checkLog, so that its breaches still carry this session's number.
        ++report.sessions;
        resetPluginState();
        resetHost();
    }

    std::mt19937_64 random;
    unsigned long long frameBudget;
    std::size_t breachBudget;
    SoakReport report;

    int colours = 0;
    std::vector<std::int32_t> vehicles;
    unsigned long long sessionFrame = 0;
    std::uint64_t modelLastDecision = 0;
    int held = 0;
    bool obligation = false;
    unsigned long long obligationDeadline = 0;
    unsigned long long sessionPresses = 0;
    unsigned long long sessionWrongVehicle = 0;
};

} // namespace

SoakReport runSoak(std::uint64_t seed, unsigned long long frames, std::size_t maxBreaches) {
    std::filesystem::path previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "plumewake-soak-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    std::filesystem::path dir = mkdtemp(pattern.data());
    std::filesystem::current_path(dir);
    SoakReport report = RandomPlayer(seed, frames, maxBreaches).run();
    // The settings file has a relative path, so the run depends on the current directory, which
    // belongs to the whole process. It is restored before the scratch directory is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return report;
}

// Holds no times or paths, so two runs of one seed give equal text and can be compared as strings.
std::string soakSummary(const SoakReport& report) {
    std::ostringstream text;
    text << "seed " << report.seed << "\n"
         << "frames " << report.frames << " in " << report.sessions << " sessions\n"
         << "decisions " << report.decisions << ", presses " << report.presses
         << ", removals on a wrong vehicle " << report.wrongVehicleRemovals << ", walked away from smoke "
         << report.walkedAway << "\n"
         << "effects started " << report.effectsStarted << ", removed " << report.effectsRemoved
         << ", live at unload " << report.liveAtUnload << "\n"
         << "breaches " << report.breaches.size() << "\n";
    for (const std::string& line : report.breaches) {
        text << "  " << line << "\n";
    }
    return text.str();
}
