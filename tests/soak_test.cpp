/*
 * Checks the host's effect ledger with hand-made native calls and then lets the random player run
 * on fixed seeds. The ledger comes first because the soak relies on it to notice misused handles.
 * The soak tests ask that short runs hold every check and together reach every situation, that a
 * seed repeats its run exactly, and that a native unknown to the model is reported. Ledger, events
 * and handles are global, so tests that call natives directly depend on resetHost between cases.
 */
#include "tests/soak.h"

#include <functional>

#include "tests/fixture.h"
#include "host/natives.h"

// The host's ledger flags every misuse of an effect handle, and only those.
TEST_F(PlugInTest, LedgerFlagsEveryMisuseOfAnEffectHandle) {
    const Vector3 none{};
    auto startOne = [&] { return startLoopedOnEntityBone("mp_parachute_smoke", 7, none, none, 3, 1.0f); };
    // One row is a sequence of native calls, the exact breach texts in the order they arise, and
    // the number of effects still in the ledger afterwards.
    struct Case {
        const char* row;
        std::function<void()> calls;
        std::vector<std::string> breaches;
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
             // Stopping does not take an effect out of the ledger; only removal does. One effect
             // therefore stays live here, while the next row ends with none.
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
             // A queued -1 makes the next start a refused one. It is no misuse, so no breach is
             // expected.
             world.effectHandles = {-1};
             startOne();
         },
         {}, 0},
        {"the host hands out a live handle again",
         [&] {
             // The second start is reported but still recorded, so the ledger ends with two
             // entries for handle 0.
             world.effectHandles = {0, 0};
             startOne();
             startOne();
         },
         {"startLoopedOnEntityBone: handed out handle 0, which is still live"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Every row needs a fresh host: breaches and live effects would otherwise carry over, and
        // the expected texts count on the first handle being 100.
        resetHost();
        c.calls();
        EXPECT_EQ(world.effectBreaches, c.breaches);
        EXPECT_EQ(world.liveEffects.size(), c.live);
    }
}

TEST_F(PlugInTest, LedgerKeepsEntityBoneAndCounts) {
    const Vector3 none{};
    // Bone 0 is used on purpose. It is a real bone and must stay distinct from the -1 recorded for
    // an effect attached to the entity as a whole.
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
    // Both counters are running totals, so the removal leaves the started count at 2.
    EXPECT_EQ(world.effectsStarted, 2u);
    EXPECT_EQ(world.effectsRemoved, 1u);
    ASSERT_EQ(world.liveEffects.size(), 1u);
    EXPECT_EQ(world.liveEffects[0].handle, onEntity);
}

// A short soak over a few seeds: every invariant holds after every frame, and the runs together
// met every situation the model checks, so that a behaviour taught to the model is exercised here.
TEST(Soak, ShortRunsHoldEveryInvariant) {
    SoakReport together;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SoakReport report = runSoak(seed, 10000);
        SCOPED_TRACE(soakSummary(report));
        EXPECT_TRUE(report.breaches.empty());
        EXPECT_GE(report.frames, 10000u);
        EXPECT_GT(report.effectsStarted, 0u);
        EXPECT_GT(report.effectsRemoved, 0u);
        // Summed over the seeds, because a single short run need not meet every situation; only
        // the four together must.
        for (std::size_t i = 0; i < std::size(together.reached); ++i) {
            together.reached[i] += report.reached[i];
        }
    }
    EXPECT_EQ(unreachedSituations(together), std::vector<std::string>{}) << soakSummary(together);
}

TEST(Soak, ASeedReplaysTheSameRun) {
    // The summary includes the counters and any breach lines, so a difference in any of them shows
    // up here.
    EXPECT_EQ(soakSummary(runSoak(11, 3000)), soakSummary(runSoak(11, 3000)));
}

// A native the model does not place in a frame fails the run, named with the file to teach,
// instead of passing every check unexamined.
TEST(Soak, ANativeOutsideTheModelFailsTheRun) {
    // The frame is driven by hand so that an event can be planted between beforeFrame and
    // afterFrame, where the script's own calls would appear.
    RandomPlayer player(1, 10);
    player.beginSession();
    player.beforeFrame();
    HostEvent call;
    call.hash = 0xABCDEF;
    hostEvents.push_back(call);
    player.afterFrame();
    // Clears the planted call before the assertions, since a failing ASSERT leaves the test at
    // once. The report belongs to the player and outlives the reset.
    resetHost();
    // Must be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(player.report.breaches.empty());
    const std::string expected = "native 0x0000000000ABCDEF is not in the random player's model: teach "
                                 "afterFrame in scripted-world/random_player.cpp";
    EXPECT_NE(player.report.breaches.front().find(expected), std::string::npos) << player.report.breaches.front();
}
