// One effect record against the host: the natives it issues in each state, slot by slot.
#include "test-support/fixture.h"
#include "smoke/looped_effect.h"

namespace {

// These values are exact in binary, so the transcript prints them without rounding.
const Vector3 offset(0.5f, -1.0f, 0.0f);
const Vector3 rotation(0.0f, 180.0f, 0.0f);

TEST_F(PluginTest, FreshRecordHoldsNoEffectAndCallsNothing) {
    // The record is created on the heap so that its destructor runs before the transcript is
    // compared.
    LoopedEffect* effect = new LoopedEffect("core", "mp_parachute_smoke");
    EXPECT_EQ(effect->handle, -1);
    EXPECT_EQ(effect->entity, 0);
    EXPECT_EQ(effect->assetName, "core");
    EXPECT_EQ(effect->effectName, "mp_parachute_smoke");
    effect->setColor(255, 255, 255);
    delete effect;
    EXPECT_LINES(transcript(), std::vector<std::string>{}) << "no effect: no colour, no removal";
}

TEST_F(PluginTest, StartPicksTheNativeByBoneAndReleasesOnlyALoadedAsset) {
    struct Case {
        std::int32_t bone;
        // The host's answer to the query that start makes after the effect has been started. Any
        // nonzero answer leads to the release, as the rows with 1 and 2 show; with 0 the calls end
        // at the query.
        std::int32_t loadedAfterStart;
        std::vector<std::string> calls;
    } cases[] = {
        {-1, 1,
         {"useParticleAsset(\"core\") -> 0",
          "startLoopedOnEntity(\"mp_parachute_smoke\", 7, 0.5, -1, 0, 0, 180, 0, 1.5, 0, 1, 0) -> 100",
          "isParticleAssetLoaded(\"core\") -> 1", "releaseParticleAsset(\"core\") -> 0"}},
        {0, 0,
         {"useParticleAsset(\"core\") -> 0",
          "startLoopedOnEntityBone(\"mp_parachute_smoke\", 7, 0.5, -1, 0, 0, 180, 0, 0, 1.5, 0, 1, 0) -> 100",
          "isParticleAssetLoaded(\"core\") -> 0"}},
        // Only -1 means the entity itself; any other index goes to the bone variant.
        {-2, 2,
         {"useParticleAsset(\"core\") -> 0",
          "startLoopedOnEntityBone(\"mp_parachute_smoke\", 7, 0.5, -1, 0, 0, 180, 0, -2, 1.5, 0, 1, 0) -> 100",
          "isParticleAssetLoaded(\"core\") -> 2", "releaseParticleAsset(\"core\") -> 0"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.bone);
        resetHost();
        // Set after the reset, which would otherwise put the world's own answer back.
        world.assetLoaded = row.loadedAfterStart;
        LoopedEffect effect("core", "mp_parachute_smoke");
        effect.start(7, row.bone, 1.5f, offset, rotation);
        EXPECT_LINES(transcript(), row.calls);
        EXPECT_EQ(effect.handle, 100);
        EXPECT_EQ(effect.entity, 7);
        EXPECT_EQ(effect.offset.x, 0.5f);
        EXPECT_EQ(effect.offset.y, -1.0f);
        effect.handle = -1; // keep the destructor quiet
    }
}

TEST_F(PluginTest, BoneStartPutsTheIndexInSlotNineAndTheScaleInSlotTen) {
    LoopedEffect effect("core", "mp_parachute_smoke");
    effect.start(7, 5, 0.3f, offset, Vector3(1.0f, 2.0f, 3.0f));
    // Event 0 is useParticleAsset, so the start call is event 1.
    const HostEvent& start = hostEvents.at(1);
    ASSERT_EQ(start.slots.size(), 13u);
    EXPECT_EQ(start.texts[0], "mp_parachute_smoke");
    // Slot 0 holds the name's pointer and is checked through its text instead. The rest are the
    // entity, three floats of offset, three of rotation, the bone as a plain integer and the scale
    // as float bits: 0x3F000000 is 0.5 and 0x3E99999A is 0.3.
    EXPECT_EQ(std::vector<std::uint64_t>(start.slots.begin() + 1, start.slots.end()),
              (std::vector<std::uint64_t>{7, 0x3F000000, 0xBF800000, 0, 0x3F800000, 0x40000000,
                                          0x40400000, 5, 0x3E99999A, 0, 1, 0}));
    effect.handle = -1;
}

TEST_F(PluginTest, SecondStartKeepsTheEffectButTakesTheNewEntityAndOffset) {
    LoopedEffect effect("core", "mp_parachute_smoke");
    effect.start(7, 3, 1.0f, offset, rotation);
    std::size_t mark = hostEvents.size();
    // The record already holds handle 100, so neither useParticleAsset nor a start native is
    // called again. The asset query and release still run, and the entity and offset are
    // overwritten, although the running effect stays on vehicle 7.
    effect.start(8, 4, 2.0f, Vector3(1.0f, 2.0f, 3.0f), rotation);
    EXPECT_LINES(transcriptFrom(mark), (std::vector<std::string>{"isParticleAssetLoaded(\"core\") -> 1",
                                                              "releaseParticleAsset(\"core\") -> 0"}));
    EXPECT_EQ(effect.handle, 100);
    EXPECT_EQ(effect.entity, 8);
    EXPECT_EQ(effect.offset.z, 3.0f);
    effect.handle = -1;
}

TEST_F(PluginTest, ColorAndRemovalFollowTheHandleTheHostGave) {
    struct Case {
        // The handle the host returns from the start. Only -1 means no effect; a test for a
        // positive or nonzero handle would wrongly skip the row with 0.
        std::int32_t answer;
        std::vector<std::string> calls;
    } cases[] = {
        {-1, {}},
        // 0 is an effect like any other.
        {0,
         {"setLoopedColor(0, 255, 255, 255, 0) -> 0", "stopLooped(0, 0) -> 0", "removeParticleFx(0, 0) -> 0",
          "removeParticleFxFromEntity(7) -> 0"}},
        {41,
         {"setLoopedColor(41, 255, 255, 255, 0) -> 0", "stopLooped(41, 0) -> 0",
          "removeParticleFx(41, 0) -> 0", "removeParticleFxFromEntity(7) -> 0"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.answer);
        resetHost();
        world.effectHandles = {row.answer};
        // The explicit delete lets the removal calls be recorded after the mark and before the
        // comparison. Their order is fixed: stop the effect, remove it, then clear the entity.
        LoopedEffect* effect = new LoopedEffect("core", "mp_parachute_smoke");
        effect->start(7, 3, 1.0f, offset, rotation);
        EXPECT_EQ(effect->handle, row.answer);
        EXPECT_EQ(effect->entity, 7) << "the entity is kept even when the host started nothing";
        // The start's own natives come before this mark, so the expected calls hold only colour
        // and removal.
        std::size_t mark = hostEvents.size();
        effect->setColor(255.0f, 255.0f, 255.0f);
        delete effect;
        EXPECT_LINES(transcriptFrom(mark), row.calls);
    }
}

TEST_F(PluginTest, ColorGoesToTheHostUnscaled) {
    LoopedEffect effect("core", "mp_parachute_smoke");
    effect.start(7, 3, 1.0f, offset, rotation);
    std::size_t mark = hostEvents.size();
    // The values lie inside, below and above the usual 0 to 255 range, and none may be clamped or
    // divided. The slots hold the same floats as bits: 0x437F0000 is 255, 0xC1200000 is -10 and
    // 0x447A0000 is 1000.
    effect.setColor(255.0f, -10.0f, 1000.0f);
    ASSERT_EQ(hostEvents.size(), mark + 1);
    EXPECT_EQ(hostEvents[mark].slots,
              (std::vector<std::uint64_t>{100, 0x437F0000, 0xC1200000, 0x447A0000, 0}));
    effect.handle = -1;
}

TEST_F(PluginTest, AssetIsLoadedForAnyNonzeroLowHalf) {
    struct Case {
        std::int32_t answer;
        std::uint64_t upperHalf;
        bool loaded;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 0, true}, {-1, 0, true}, {0, 0xFFFFFFFF00000000, false}};
    // One record serves all the rows because the query changes nothing in it. It is never started,
    // so its destructor issues no natives.
    LoopedEffect effect("core", "mp_parachute_smoke");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.answer);
        world.assetLoaded = row.answer;
        world.resultHighHalf = row.upperHalf;
        EXPECT_EQ(effect.isAssetLoaded(), row.loaded);
    }
}

// The host numbers the two effects 100 and 101. Deleting the first already clears all of vehicle
// 7, yet the second record keeps its handle and goes through its own stop, removal and clearing.
TEST_F(PluginTest, TwoRecordsOnOneVehicleEachClearTheVehicle) {
    LoopedEffect* first = new LoopedEffect("core", "mp_parachute_smoke");
    LoopedEffect* second = new LoopedEffect("core", "mp_parachute_smoke");
    first->start(7, 3, 1.0f, offset, rotation);
    second->start(7, 4, 1.0f, offset, rotation);
    std::size_t mark = hostEvents.size();
    delete first;
    delete second;
    EXPECT_LINES(transcriptFrom(mark),
              (std::vector<std::string>{"stopLooped(100, 0) -> 0", "removeParticleFx(100, 0) -> 0",
                                        "removeParticleFxFromEntity(7) -> 0", "stopLooped(101, 0) -> 0",
                                        "removeParticleFx(101, 0) -> 0", "removeParticleFxFromEntity(7) -> 0"}));
}

} // namespace
