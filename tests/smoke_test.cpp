// The smoke controller driven through the real ScriptMain loop, one resumption at a time.
#include <type_traits>

#include "tests/fixture.h"
#include "host/entry.h"
#include "settings/settings.h"
#include "smoke/smoke.h"

namespace {

// At unload the list releases only its own storage: destroying a plain pointer runs nothing.
static_assert(std::is_trivially_destructible_v<decltype(activeEffects)::value_type>,
              "records left at unload must not be destroyed, since that calls natives");

const std::vector<std::string> idleFrame = {"playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                            "wait 0"};

class Smoke : public PlugInTest {
protected:
    // Vehicle 7 with two exhaust bones, the settings given, and the script started at tick 1000.
    void start(const std::string& settings = twoColourSettings) {
        writeBytes("Plumewake.ini", settings);
        sitInTwoExhaustVehicle();
        loadAndStart();
        logMark = logLines().size();
    }

    // A press that starts smoke on both bones; its log lines are taken as read.
    void smokeOn() {
        press();
        ASSERT_EQ(activeEffects.size(), 2u);
        newLogLines();
    }

    std::vector<std::string> newLogLines() {
        std::vector<std::string> lines = logLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(logMark, lines.size())));
        logMark = logLines().size();
        return lines;
    }

    // The bone names the host was asked for, in order.
    static std::vector<std::string> boneLookups() {
        std::vector<std::string> names;
        for (const HostEvent& event : hostEvents) {
            if (nativeLabel(event.hash) == "boneIndexByName") {
                names.push_back(event.texts.at(1));
            }
        }
        return names;
    }

    std::size_t logMark = 0;
};

TEST_F(Smoke, TypicalEventStartsOneColouredEffectPerBoneBeforeTheScriptYields) {
    world.assetLoadedAnswers = {0, 0, 0, 1, 1};
    start();
    std::size_t mark = hostEvents.size();
    press();
    EXPECT_EQ(transcriptFrom(mark),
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
    std::vector<std::string> log = concat(twoColourStartLog, twoExhaustPressLog);
    log.insert(log.begin() + 7, "loading particle fx"); // after "check bone index 3": the first start loads
    EXPECT_EQ(logLines(), log);
    ASSERT_EQ(activeEffects.size(), 2u);
    EXPECT_EQ(activeEffects[0]->handle, 100);
    EXPECT_EQ(activeEffects[1]->handle, 101);
    EXPECT_EQ(activeEffects[1]->entity, 7);
}

TEST_F(Smoke, DecisionsComeOnlyMoreThan200MsAfterTheLastOne) {
    world.justPressed = 2; // read at every decision, never a press
    start();
    // The first call decides at once: lastUpdateTick starts at 0.
    EXPECT_EQ(transcriptFrom(1).size(), 5u);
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
            expected.insert(expected.end() - 1, {"isControlJustPressed(0, 86) -> 2",
                                                 "isControlPressed(0, 86) -> 0"});
        }
        EXPECT_EQ(transcriptFrom(mark), expected);
        EXPECT_EQ(clockReads, row.decides ? 2u : 1u);
    }
}

TEST_F(Smoke, NextIntervalCountsFromAFreshReadingTakenAfterTheComparison) {
    world.clockReadings = {1000, 1005};
    start();
    EXPECT_EQ(lastUpdateTick, 1005u);
    world.clock = 1205;
    std::size_t mark = hostEvents.size();
    step();
    EXPECT_EQ(transcriptFrom(mark), idleFrame);
    decide(1);
    EXPECT_EQ(transcriptFrom(mark).size(), 3u + 5u);
}

TEST_F(Smoke, OnlyAnAnswerOfExactlyOneIsAPress) {
    struct Case {
        std::int32_t justPressed;
        std::int32_t pressed;
        bool press;
        std::size_t controlNatives;
    } cases[] = {
        {1, 0, true, 1}, // just pressed: the held state is not asked
        {0, 1, true, 2},
        {2, 1, true, 2},
        {2, 2, false, 2},
        {0, 0, false, 2},
        {-1, 3, false, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.justPressed) + " then " + std::to_string(row.pressed));
        TearDown();
        SetUp();
        start("86\n");
        std::size_t mark = hostEvents.size();
        world.justPressed = row.justPressed;
        world.pressed = row.pressed;
        decide();
        EXPECT_EQ(transcriptFrom(mark).size(), 3u + row.controlNatives);
        EXPECT_EQ(newLogLines(), row.press ? std::vector<std::string>{"control pressed"}
                                           : std::vector<std::string>{});
    }
}

TEST_F(Smoke, HeldControlTogglesAtEachDecisionAndATapBetweenDecisionsIsMissed) {
    start();
    world.pressed = 1;
    decide();
    EXPECT_EQ(activeEffects.size(), 2u);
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

TEST_F(Smoke, PressWhileSmokingRemovesEachRecordWithAYieldAfterIt) {
    start();
    smokeOn();
    std::size_t mark = hostEvents.size();
    press();
    EXPECT_EQ(transcriptFrom(mark), (std::vector<std::string>{
                                        "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                        "isControlJustPressed(0, 86) -> 1", "stopLooped(100, 0) -> 0",
                                        "removeParticleFx(100, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0"}));
    EXPECT_EQ(newLogLines(), (std::vector<std::string>{"control pressed", "removing smoke"}));
    EXPECT_EQ(activeEffects.size(), 2u) << "the list is emptied only after the last record";

    mark = hostEvents.size();
    step();
    EXPECT_EQ(transcriptFrom(mark),
              (std::vector<std::string>{"stopLooped(101, 0) -> 0", "removeParticleFx(101, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0"}));
    EXPECT_EQ(activeEffects.size(), 2u) << "suspended after the last record, still inside the removal";

    mark = hostEvents.size();
    step();
    EXPECT_EQ(transcriptFrom(mark), std::vector<std::string>{"wait 0"}) << "the loop's own yield";
    EXPECT_TRUE(activeEffects.empty());
}

TEST_F(Smoke, AnotherVehicleRemovesTheSmokeWithoutReadingTheControl) {
    start();
    smokeOn();
    world.vehicle = 8;
    world.bones[8] = world.bones[7];
    world.justPressed = 1;
    std::size_t mark = hostEvents.size();
    decide();
    step();
    step();
    std::vector<std::string> calls = transcriptFrom(mark);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 8", "stopLooped(100, 0) -> 0",
                         "removeParticleFx(100, 0) -> 0", "removeParticleFxFromEntity(7) -> 0", "wait 0",
                         "stopLooped(101, 0) -> 0", "removeParticleFx(101, 0) -> 0",
                         "removeParticleFxFromEntity(7) -> 0", "wait 0", "wait 0"}));
    EXPECT_EQ(newLogLines(), std::vector<std::string>{"removing smoke on wrong vehicle"});
    EXPECT_TRUE(activeEffects.empty());

    // The control is read again at the next decision, on the new vehicle.
    decide();
    ASSERT_EQ(activeEffects.size(), 2u);
    EXPECT_EQ(activeEffects[0]->entity, 8);
}

TEST_F(Smoke, OnFootNothingChangesAndTheSameVehicleKeepsTheSmoke) {
    start();
    smokeOn();
    world.vehicle = 0;
    world.justPressed = 1;
    std::size_t mark = hostEvents.size();
    decide();
    EXPECT_EQ(transcriptFrom(mark), (std::vector<std::string>{"playerCharacter() -> 1",
                                                              "vehicleOfCharacter(1, 0) -> 0", "wait 0"}));
    EXPECT_EQ(lastUpdateTick, world.clock) << "the decision was taken, and the interval restarts";
    world.justPressed = 0;
    world.vehicle = 7;
    decide();
    EXPECT_EQ(activeEffects.size(), 2u);
    EXPECT_EQ(newLogLines(), std::vector<std::string>{});
}

TEST_F(Smoke, StartLoopEndsAtTheFirstMissingBone) {
    struct Case {
        const char* what;
        std::map<std::string, std::int32_t> bones;
        std::string settings;
        std::vector<std::string> log;
        std::vector<std::int32_t> boneIndexes; // of the records started, in order
    } cases[] = {
        {"no exhaust bone", {{"exhaust_2", 4}}, twoColourSettings,
         {"control pressed", "check bone for exhaust 0"}, {}},
        {"three colours, two bones", {{"exhaust", 3}, {"exhaust_2", 4}, {"exhaust_1", 9}},
         twoColourSettings + "1 1 1 1\n",
         concat(twoExhaustPressLog, {"check bone for exhaust 2"}),
         {3, 4}},
        {"bone index 0 is a bone", {{"exhaust", 0}}, "86 1 2 3 4\n",
         {"control pressed", "check bone for exhaust 0", "check bone index 0", "started particle fx",
          "set color"},
         {0}},
        {"no colours", {{"exhaust", 3}}, "86\n", {"control pressed"}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        start(row.settings);
        world.bones[7] = row.bones;
        press();
        EXPECT_EQ(newLogLines(), row.log);
        std::vector<std::int32_t> started;
        for (const HostEvent& event : hostEvents) {
            if (nativeLabel(event.hash) == "startLoopedOnEntityBone") {
                started.push_back(static_cast<std::int32_t>(event.slots.at(8)));
            }
        }
        EXPECT_EQ(started, row.boneIndexes);
        EXPECT_EQ(activeEffects.size(), row.boneIndexes.size());
    }
}

TEST_F(Smoke, ThreeColoursOnTwoBonesLookUpExhaust3AndTheNextPressRemovesTheTwo) {
    start(twoColourSettings + "1 1 1 1\n");
    press();
    EXPECT_EQ(boneLookups(), (std::vector<std::string>{"exhaust", "exhaust_2", "exhaust_3"}));
    ASSERT_EQ(activeEffects.size(), 2u);
    press();
    step();
    step();
    EXPECT_TRUE(activeEffects.empty());
}

TEST_F(Smoke, AnEffectTheHostRefusedIsListedButNeitherColouredNorRemoved) {
    world.effectHandles = {-1, 0};
    start();
    press();
    EXPECT_EQ(newLogLines(), twoExhaustPressLog);
    std::vector<std::string> colours;
    for (const std::string& line : transcript()) {
        if (line.rfind("setLoopedColor", 0) == 0) {
            colours.push_back(line);
        }
    }
    EXPECT_EQ(colours, std::vector<std::string>{"setLoopedColor(0, 0, 0, 255, 0) -> 0"});
    ASSERT_EQ(activeEffects.size(), 2u);

    std::size_t mark = hostEvents.size();
    press();
    step();
    step();
    EXPECT_EQ(transcriptFrom(mark), (std::vector<std::string>{
                                        "playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                        "isControlJustPressed(0, 86) -> 1", "wait 0",
                                        "stopLooped(0, 0) -> 0", "removeParticleFx(0, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "wait 0", "wait 0"}));
}

TEST_F(Smoke, NoBlockForABoneNameEndsTheStartLoopAsAMissingBoneDoes) {
    start();
    // Colour 0 formats one line and colour 1's own log line one more; the bone name is next.
    blockAllocationsBeforeFailing = 3;
    failingBlockAllocations = 1;
    press();
    EXPECT_EQ(newLogLines(), (std::vector<std::string>{
                                 "control pressed", "check bone for exhaust 0", "check bone index 3",
                                 "started particle fx", "set color", "check bone for exhaust 1"}));
    EXPECT_EQ(activeEffects.size(), 1u);
    EXPECT_EQ(boneLookups(), std::vector<std::string>{"exhaust"}) << "no lookup without a name";
}

TEST_F(Smoke, UnloadWhileSmokingCallsNoNative) {
    start();
    smokeOn();
    std::size_t mark = hostEvents.size();
    DllMain(testModule, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(transcriptFrom(mark), std::vector<std::string>{"unregister 0x7FF612340000"});
    EXPECT_EQ(activeEffects.size(), 2u);
}

} // namespace
