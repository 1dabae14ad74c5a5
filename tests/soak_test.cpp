#include "test-support/soak.h"

#include "test-support/fixture.h"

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
        for (std::size_t i = 0; i < std::size(together.reached); ++i) {
            together.reached[i] += report.reached[i];
        }
    }
    EXPECT_EQ(unreachedSituations(together), std::vector<std::string>{}) << soakSummary(together);
}

TEST(Soak, ASeedReplaysTheSameRun) {
    EXPECT_EQ(soakSummary(runSoak(11, 3000)), soakSummary(runSoak(11, 3000)));
}

// A native the model does not place in a frame fails the run, named with the file to teach,
// instead of passing every check unexamined.
TEST(Soak, ANativeOutsideTheModelFailsTheRun) {
    RandomPlayer player(1, 10);
    player.beginSession();
    player.beforeFrame();
    HostEvent call;
    call.hash = 0xABCDEF;
    hostEvents.push_back(call);
    player.afterFrame();
    resetHost();
    ASSERT_FALSE(player.report.breaches.empty());
    const std::string expected = "native 0x0000000000ABCDEF is not in the random player's model: teach "
                                 "afterFrame in scripted-world/random_player.cpp";
    EXPECT_NE(player.report.breaches.front().find(expected), std::string::npos) << player.report.breaches.front();
}
