// The scripted world's ledger of effect handles, which the soaks and the scenarios rely on to
// find a handle the plug-in misuses.
#include <functional>

#include "test-support/fixture.h"
#include "host/natives.h"

// The host's ledger flags every misuse of an effect handle, and only those.
TEST_F(PluginTest, LedgerFlagsEveryMisuseOfAnEffectHandle) {
    const Vector3 none{};
    // After a host reset the first start answers 100, the handle the expected breach texts name.
    auto startOne = [&] { return startLoopedOnEntityBone("mp_parachute_smoke", 7, none, none, 3, 1.0f); };
    struct Case {
        const char* row;
        std::function<void()> calls;
        // The breaches must match in text and order, with nothing extra, so an empty list also
        // proves that correct use is not flagged.
        std::vector<std::string> breaches;
        // Effects still in the ledger after the calls. Stopping does not take an effect out, only
        // removal does, which is why the row that stops twice ends with 1.
        std::size_t live;
    } cases[] = {
        {"start, colour, stop, remove: clean",
         [&] {
             std::int32_t h = startOne();
             setLoopedColor(h, 1, 2, 3);
             stopLooped(h);
             removeParticleFx(h);
         },
         {}, 0},
        {"stopped twice",
         [&] {
             std::int32_t h = startOne();
             stopLooped(h);
             stopLooped(h);
         },
         {"stopLooped: effect 100 was stopped already"}, 1},
        {"removed twice",
         [&] {
             std::int32_t h = startOne();
             stopLooped(h);
             removeParticleFx(h);
             removeParticleFx(h);
         },
         {"removeParticleFx: effect 100 is not live (removed twice, or never started)"}, 0},
        {"handle -1 to each effect native",
         [&] {
             // The value -1 has its own message in each native, apart from the one for a handle
             // that was never started.
             setLoopedColor(-1, 1, 2, 3);
             stopLooped(-1);
             removeParticleFx(-1);
         },
         {"setLoopedColor: given effect handle -1", "stopLooped: given effect handle -1",
          "removeParticleFx: given effect handle -1"},
         0},
        {"colour after stop, stop of a handle never started",
         [&] {
             std::int32_t h = startOne();
             stopLooped(h);
             setLoopedColor(h, 1, 2, 3);
             stopLooped(55);
         },
         {"setLoopedColor: effect 100 was stopped already", "stopLooped: effect 55 is not live"}, 1},
        {"a refused start leaves nothing live",
         [&] {
             // The list scripts the handles the host gives out next; -1 means the start was
             // refused, so no ledger entry is made.
             world.effectHandles = {-1};
             startOne();
         },
         {}, 0},
        {"the host hands out a live handle again",
         [&] {
             // Both starts get handle 0. The second is flagged but still entered, so two effects
             // are live under one handle.
             world.effectHandles = {0, 0};
             startOne();
             startOne();
         },
         {"startLoopedOnEntityBone: handed out handle 0, which is still live"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        resetHost();
        c.calls();
        EXPECT_EQ(world.effectBreaches, c.breaches);
        EXPECT_EQ(world.liveEffects.size(), c.live);
    }
}

TEST_F(PluginTest, LedgerKeepsEntityBoneAndCounts) {
    const Vector3 none{};
    // Bone 0 is a real bone, so it must stay distinct from the -1 the ledger keeps for an effect
    // on the entity itself.
    std::int32_t onBone = startLoopedOnEntityBone("mp_parachute_smoke", 7, none, none, 0, 1.0f);
    std::int32_t onEntity = startLoopedOnEntity("mp_parachute_smoke", 8, none, none, 1.0f);
    ASSERT_EQ(world.liveEffects.size(), 2u);
    EXPECT_EQ(world.liveEffects[0].handle, onBone);
    EXPECT_EQ(world.liveEffects[0].entity, 7);
    EXPECT_EQ(world.liveEffects[0].bone, 0);
    EXPECT_EQ(world.liveEffects[1].entity, 8);
    EXPECT_EQ(world.liveEffects[1].bone, -1);
    stopLooped(onBone);
    removeParticleFx(onBone);
    // The counts are running totals: removal raises effectsRemoved to 1 and leaves effectsStarted
    // at 2, while the second effect moves to the front of the live list.
    EXPECT_EQ(world.effectsStarted, 2u);
    EXPECT_EQ(world.effectsRemoved, 1u);
    ASSERT_EQ(world.liveEffects.size(), 1u);
    EXPECT_EQ(world.liveEffects[0].handle, onEntity);
}
