// The smoke controller driven through the real ScriptMain loop, one resumption at a time.
#include <map>
#include <ostream>
#include <type_traits>

#include "test-support/fixture.h"
#include "host/entry.h"
#include "settings/settings.h"
#include "smoke/smoke.h"

namespace {

// At unload the list releases only its own storage: destroying a plain pointer runs nothing.
static_assert(std::is_trivially_destructible_v<decltype(activeEffects)::value_type>,
              "records left at unload must not be destroyed, since that calls natives");

// The events of a resumption in which no decision is due: the character and vehicle are asked for
// all the same, but not the control.
const std::vector<std::string> idleFrame = {"playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                            "wait 0"};

// Tests call start first, then change the world's answers and resume the script. Host calls are
// compared from a mark taken in hostEvents, and log lines from logMark, which newLogLines moves
// on.
class Smoke : public PluginTest {
protected:
    // Vehicle 7 with two exhaust bones, the settings given, and the script started at tick 1000.
    void start(const std::string& settings = twoColorSettings) {
        writeBytes("Plumewake.ini", settings);
        sitInTwoExhaustVehicle();
        loadAndStart();
        // The start-up lines count as read, so newLogLines gives what came after them.
        logMark = logLines().size();
    }

    // A press that starts smoke on both bones; its log lines are taken as read.
    void smokeOn() {
        press();
        // A fatal assertion returns from the function it is in, which is why this helper must
        // return void.
        ASSERT_EQ(activeEffects.size(), 2u);
        newLogLines();
    }

    std::vector<std::string> newLogLines() {
        std::vector<std::string> lines = logLines();
        // The smaller of the two is taken so that a log shorter than the mark gives an empty list,
        // not an erase past its end.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(logMark, lines.size())));
        // The log is read again for its full length, since lines holds just the new part by now.
        logMark = logLines().size();
        return lines;
    }

    std::size_t logMark = 0;
};

TEST_F(Smoke, TypicalEventStartsOneColoredEffectPerBoneBeforeTheScriptYields) {
    // Taken one by one by the isParticleAssetLoaded calls. The first bone gets 0, 0 and 0: the
    // asset is requested and, not being loaded after the start, not released. The second gets 1
    // and 1: no request, and a release at the end.
    world.assetLoadedAnswers = {0, 0, 0, 1, 1};
    start();
    std::size_t mark = hostEvents.size();
    press();
    // A single wait at the very end shows that both effects start within one resumption.
    EXPECT_LINES(transcriptFrom(mark),
              (std::vector<std::string>{
                  "playerCharacter() -> 1",
                  "vehicleOfCharacter(1, 0) -> 7",
                  "isControlJustPressed(0, 86) -> 1",
                  "boneIndexByName(7, \"exhaust\") -> 3",
                  "isParticleAssetLoaded(\"core\") -> 0",
                  "isParticleAssetLoaded(\"core\") -> 0",
                  "requestParticleAsset(\"core\") -> 0",
                  "useParticleAsset(\"core\") -> 0",
                  "startLoopedOnEntityBone(\"mp_parachute_smoke\", 7, 0.5, -1, 0, 0, 180, 0, 3, 1.5, 0, 1, 0) -> 100",
                  "isParticleAssetLoaded(\"core\") -> 0",
                  "setLoopedColor(100, 255, 0, 0, 0) -> 0",
                  "boneIndexByName(7, \"exhaust_2\") -> 4",
                  "isParticleAssetLoaded(\"core\") -> 1",
                  "useParticleAsset(\"core\") -> 0",
                  "startLoopedOnEntityBone(\"mp_parachute_smoke\", 7, 0.5, -1, 0, 0, 180, 0, 4, 1.5, 0, 1, 0) -> 101",
                  "isParticleAssetLoaded(\"core\") -> 1",
                  "releaseParticleAsset(\"core\") -> 0",
                  "setLoopedColor(101, 0, 0, 255, 0) -> 0",
                  "wait 0",
              }));
    std::vector<std::string> log = concat(twoColorStartLog, twoExhaustPressLog);
    // The first start loads the asset, after its bone is found.
    log.insert(log.begin() + static_cast<std::ptrdiff_t>(indexOf(log, logText::checkBoneIndex(3)) + 1),
               logText::loadingEffects);
    EXPECT_LINES(logLines(), log);
    ASSERT_EQ(activeEffects.size(), 2u);
    // The list keeps the order in which the effects were started, so record i belongs to colour i.
    EXPECT_EQ(activeEffects[0]->handle, 100);
    EXPECT_EQ(activeEffects[1]->handle, 101);
    EXPECT_EQ(activeEffects[1]->entity, 7);
}

TEST_F(Smoke, DecisionsComeOnlyMoreThan200MsAfterTheLastOne) {
    world.justPressed = 2; // read at every decision, never a press
    start();
    // The first call decides at once: lastUpdateTick starts at 0.
    EXPECT_EQ(transcriptFrom(1).size(), 5u);
    // Advances add up from the last decision. From 1000: 1200 is exactly 200 later and does not
    // decide, 1201 does; 1301 and 1401 are within 200 of that, 1402 is 201 later and decides, and
    // so does 6402.
    struct Case {
        std::uint64_t advance;
        bool decides;
    } cases[] = {{200, false}, {1, true}, {100, false}, {100, false}, {1, true}, {5000, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(world.clock + row.advance);
        std::size_t mark = hostEvents.size();
        clockReads = 0;
        decide(row.advance);
        std::vector<std::string> expected = idleFrame;
        if (row.decides) {
            // Put in before the last entry, as the control is asked before the script yields. The
            // answer 2 is no press, so the held state is asked as well.
            expected.insert(expected.end() - 1, {"isControlJustPressed(0, 86) -> 2",
                                                 "isControlPressed(0, 86) -> 0"});
        }
        EXPECT_LINES(transcriptFrom(mark), expected);
        // A decision reads the clock once to compare and once more for the new lastUpdateTick.
        EXPECT_EQ(clockReads, row.decides ? 2u : 1u);
    }
}

TEST_F(Smoke, NextIntervalCountsFromAFreshReadingTakenAfterTheComparison) {
    // The first reading is compared and the second is stored, so the two can be told apart by
    // their value.
    world.clockReadings = {1000, 1005};
    start();
    EXPECT_EQ(lastUpdateTick, 1005u);
    // 200 after the stored 1005, so not yet due. Counted from the compared 1000 it would be 205,
    // and the script would decide.
    world.clock = 1205;
    std::size_t mark = hostEvents.size();
    step();
    EXPECT_LINES(transcriptFrom(mark), idleFrame);
    decide(1);
    // The idle frame has three events. The decision at 1206 has five: character, vehicle, both
    // control questions and the wait.
    EXPECT_EQ(transcriptFrom(mark).size(), 3u + 5u);
}

// The answers of isControlJustPressed and isControlPressed at a decision.
struct ControlRow {
    const char* what;
    std::int32_t justPressed;
    std::int32_t pressed;
    bool press;
    // How many control questions the decision asks: the held state is left out once the first
    // answer is 1.
    std::size_t controlNatives;
    friend void PrintTo(const ControlRow& row, std::ostream* out) { *out << row.what; }
};

// Values such as 2, 3 and -1 would pass a test for non-zero, so these rows tell that test from a
// comparison with 1.
const ControlRow controlRows[] = {
    {"just pressed 1: the held state is not asked", 1, 0, true, 1},
    {"held 1", 0, 1, true, 2},
    {"just pressed 2, held 1", 2, 1, true, 2},
    {"both 2", 2, 2, false, 2},
    {"both 0", 0, 0, false, 2},
    {"just pressed -1, held 3", -1, 3, false, 2},
};

class SmokeControl : public Smoke, public testing::WithParamInterface<ControlRow> {};

TEST_P(SmokeControl, OnlyAnAnswerOfExactlyOneIsAPress) {
    const ControlRow& row = GetParam();
    // Without colours a press starts no effect, so the count below is the idle frame and the
    // control questions alone.
    start("86\n");
    std::size_t mark = hostEvents.size();
    world.justPressed = row.justPressed;
    world.pressed = row.pressed;
    decide();
    EXPECT_EQ(transcriptFrom(mark).size(), 3u + row.controlNatives);
    EXPECT_LINES(newLogLines(),
              row.press ? std::vector<std::string>{logText::pressed} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, SmokeControl, testing::ValuesIn(controlRows),
                         [](const auto& row) { return testName(row.param.what); });

TEST_F(Smoke, HeldControlTogglesAtEachDecisionAndATapBetweenDecisionsIsMissed) {
    start();
    world.pressed = 1;
    decide();
    EXPECT_EQ(activeEffects.size(), 2u);
    // This begins the removal, which stops at its first yield. The two steps after it finish the
    // removal before the next decision is tried.
    decide();
    step(); // the second removal yield
    step();
    EXPECT_TRUE(activeEffects.empty());
    decide();
    EXPECT_EQ(activeEffects.size(), 2u);
    world.pressed = 0;

    // A tap that starts and ends between two decisions.
    world.clock += 50;
    world.justPressed = 1;
    step();
    world.justPressed = 0;
    decide(200);
    EXPECT_EQ(activeEffects.size(), 2u);
}

// Two records take three resumptions: one ends after each record, and the last leaves the removal
// and reaches the loop's own wait. Tests that remove smoke must step that many times before they
// expect an empty list.
TEST_F(Smoke, PressWhileSmokingRemovesEachRecordWithAYieldAfterIt) {
    start();
    smokeOn();
    std::size_t mark = hostEvents.size();
    press();
    EXPECT_LINES(transcriptFrom(mark), (std::vector<std::string>{
                                        "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                        "isControlJustPressed(0, 86) -> 1", "stopLooped(100, 0) -> 0",
                                        "removeParticleFx(100, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0"}));
    EXPECT_LINES(newLogLines(), (std::vector<std::string>{logText::pressed, logText::removing}));
    EXPECT_EQ(activeEffects.size(), 2u) << "the list is emptied only after the last record";

    mark = hostEvents.size();
    // The script goes on inside the removal, so neither the character nor the vehicle is asked for
    // here.
    step();
    EXPECT_LINES(transcriptFrom(mark),
              (std::vector<std::string>{"stopLooped(101, 0) -> 0", "removeParticleFx(101, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0"}));
    EXPECT_EQ(activeEffects.size(), 2u) << "suspended after the last record, still inside the removal";

    mark = hostEvents.size();
    step();
    EXPECT_LINES(transcriptFrom(mark), std::vector<std::string>{"wait 0"}) << "the loop's own yield";
    EXPECT_TRUE(activeEffects.empty());
}

TEST_F(Smoke, AnotherVehicleRemovesTheSmokeWithoutReadingTheControl) {
    start();
    smokeOn();
    world.vehicle = 8;
    // Vehicle 8 gets the same bones, so that the press at the end of the test finds places to
    // start smoke.
    world.bones[8] = world.bones[7];
    // The press is on offer during the removal, and the calls below must not contain a question
    // for it.
    world.justPressed = 1;
    std::size_t mark = hostEvents.size();
    // One resumption for each of the two records and one for the rest of the loop.
    decide();
    step();
    step();
    std::vector<std::string> calls = transcriptFrom(mark);
    EXPECT_LINES(calls, (std::vector<std::string>{
                         "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 8", "stopLooped(100, 0) -> 0",
                         "removeParticleFx(100, 0) -> 0", "removeParticleFxFromEntity(7) -> 0", "wait 0",
                         "stopLooped(101, 0) -> 0", "removeParticleFx(101, 0) -> 0",
                         "removeParticleFxFromEntity(7) -> 0", "wait 0", "wait 0"}));
    EXPECT_LINES(newLogLines(), std::vector<std::string>{logText::removingOnWrongVehicle});
    EXPECT_TRUE(activeEffects.empty());

    // The control is read again at the next decision, on the new vehicle.
    decide();
    ASSERT_EQ(activeEffects.size(), 2u);
    EXPECT_EQ(activeEffects[0]->entity, 8);
}

// Being in no vehicle is not the same as being in another one: vehicle 0 neither removes the smoke
// nor has the control read, even with a press waiting.
TEST_F(Smoke, OnFootNothingChangesAndTheSameVehicleKeepsTheSmoke) {
    start();
    smokeOn();
    world.vehicle = 0;
    world.justPressed = 1;
    std::size_t mark = hostEvents.size();
    decide();
    EXPECT_LINES(transcriptFrom(mark), (std::vector<std::string>{"playerCharacter() -> 1",
                                                              "vehicleOfCharacter(1, 0) -> 0", "wait 0"}));
    EXPECT_EQ(lastUpdateTick, world.clock) << "the decision was taken, and the interval restarts";
    world.justPressed = 0;
    world.vehicle = 7;
    decide();
    EXPECT_EQ(activeEffects.size(), 2u);
    // Both kinds of removal write a log line, so an empty log shows that none was begun.
    EXPECT_LINES(newLogLines(), std::vector<std::string>{});
}

// A press on vehicle 7 with these bones and settings: the start loop, and the press that removes
// what it started.
struct StartLoopRow {
    const char* what;
    // Bone names and the index the host answers for them; a name left out is a missing bone.
    std::map<std::string, std::int32_t> bones;
    // The number of colours limits how many bones are asked for.
    std::string settings;
    std::vector<std::string> lookups; // the bone names asked for, in order
    std::vector<std::string> log;
    std::vector<std::int32_t> boneIndexes; // of the records started, in order
    friend void PrintTo(const StartLoopRow& row, std::ostream* out) { *out << row.what; }
};

// The names run exhaust, exhaust_2, exhaust_3, so the exhaust_1 in the second row must not be
// asked for. In the first row exhaust_2 exists, but the loop has ended before it. The log writes
// the index as unsigned, which makes -2 come out as 4294967294, that is 2^32 - 2.
const StartLoopRow startLoopRows[] = {
    {"no exhaust bone", {{"exhaust_2", 4}}, twoColorSettings, {"exhaust"},
     {logText::pressed, logText::checkBoneFor(0)}, {}},
    {"three colours, two bones", {{"exhaust", 3}, {"exhaust_2", 4}, {"exhaust_1", 9}},
     twoColorSettings + "1 1 1 1\n", {"exhaust", "exhaust_2", "exhaust_3"},
     concat(twoExhaustPressLog, {logText::checkBoneFor(2)}), {3, 4}},
    {"bone index 0 is a bone", {{"exhaust", 0}}, "86 1 2 3 4\n", {"exhaust"},
     {logText::pressed, logText::checkBoneFor(0), logText::checkBoneIndex(0), logText::started,
      logText::colored},
     {0}},
    // Only -1 means missing: a host may answer another negative index, and that is a bone.
    {"bone index -2 is a bone", {{"exhaust", -2}}, "86 1 2 3 4\n", {"exhaust"},
     {logText::pressed, logText::checkBoneFor(0), logText::checkBoneIndex(4294967294), logText::started,
      logText::colored},
     {-2}},
    {"no colours", {{"exhaust", 3}}, "86\n", {}, {logText::pressed}, {}},
};

class SmokeStartLoop : public Smoke, public testing::WithParamInterface<StartLoopRow> {};

TEST_P(SmokeStartLoop, EndsAtTheFirstMissingBoneAndTheNextPressRemovesWhatItStarted) {
    const StartLoopRow& row = GetParam();
    start(row.settings);
    // Set after start, which gives vehicle 7 its two usual bones.
    world.bones[7] = row.bones;
    press();
    EXPECT_LINES(boneLookups(), row.lookups);
    EXPECT_LINES(newLogLines(), row.log);
    std::vector<std::int32_t> started;
    for (const HostEvent& event : hostEvents) {
        if (nativeLabel(event.hash) == "startLoopedOnEntityBone") {
            // Slot 8 is the bone index, the ninth argument of the start call. The cast gives a
            // negative index such as -2 back its sign.
            started.push_back(static_cast<std::int32_t>(event.slots.at(8)));
        }
    }
    EXPECT_EQ(started, row.boneIndexes);
    ASSERT_EQ(activeEffects.size(), row.boneIndexes.size());

    press();
    // The press runs up to the yield after the first record, so as many more steps as there are
    // records finish the removal. With no records no step is needed.
    for (std::size_t i = 0; i < row.boneIndexes.size(); ++i) {
        step();
    }
    EXPECT_TRUE(activeEffects.empty());
    EXPECT_TRUE(world.liveEffects.empty());
}

INSTANTIATE_TEST_SUITE_P(Bones, SmokeStartLoop, testing::ValuesIn(startLoopRows),
                         [](const auto& row) { return testName(row.param.what); });

TEST_F(Smoke, AnEffectTheHostRefusedIsListedButNeitherColoredNorRemoved) {
    // The first effect is refused with -1. The second gets 0, which is a valid handle and must be
    // treated like any other.
    world.effectHandles = {-1, 0};
    start();
    press();
    // The log is the same as when both effects start, so it does not tell a refused one.
    EXPECT_LINES(newLogLines(), twoExhaustPressLog);
    std::vector<std::string> colors;
    for (const std::string& line : transcript()) {
        if (line.rfind("setLoopedColor", 0) == 0) {
            colors.push_back(line);
        }
    }
    // Blue is the second colour: the refused effect still uses up the first, and the colours do
    // not move along.
    EXPECT_EQ(colors, std::vector<std::string>{"setLoopedColor(0, 0, 0, 255, 0) -> 0"});
    ASSERT_EQ(activeEffects.size(), 2u);

    std::size_t mark = hostEvents.size();
    press();
    step();
    step();
    // The refused record makes no removal calls but still takes its yield, hence the wait before
    // stopLooped.
    EXPECT_LINES(transcriptFrom(mark), (std::vector<std::string>{
                                        "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                        "isControlJustPressed(0, 86) -> 1", "wait 0",
                                        "stopLooped(0, 0) -> 0", "removeParticleFx(0, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0", "wait 0"}));
}

TEST_F(Smoke, UnloadWhileSmokingCallsNoNative) {
    start();
    smokeOn();
    std::size_t mark = hostEvents.size();
    // The null last argument is what Windows passes when a library is freed while the process
    // lives on. The records are still listed afterwards, and unregistering is the one call the
    // host sees.
    DllMain(testModule, DLL_PROCESS_DETACH, nullptr);
    EXPECT_LINES(transcriptFrom(mark), std::vector<std::string>{"unregister 0x7FF612340000"});
    EXPECT_EQ(activeEffects.size(), 2u);
}

} // namespace
