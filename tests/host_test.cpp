// Module entry, the script's start-up order and the encoding of every native call.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>

#include "test-support/fixture.h"
#include "host/entry.h"
#include "host/natives.h"
#include "smoke/smoke.h"

namespace {

// One call of DllMain and what it must cause: the exact transcript and the number of pool
// releases. Both reserved values are tried for attach and for detach, because only on detach does
// the pointer change the outcome.
struct ReasonRow {
    const char* what;
    DWORD reason;
    // Null from LoadLibrary and FreeLibrary, set at process start and exit.
    LPVOID reserved;
    std::vector<std::string> events;
    int poolReleases;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const ReasonRow& row, std::ostream* out) { *out << row.what; }
};

// Only its being non-null matters to the rows; it stands for no real object.
LPVOID const processStartOrExit = reinterpret_cast<LPVOID>(0x1);

const ReasonRow reasonRows[] = {
    {"process attach by LoadLibrary", DLL_PROCESS_ATTACH, nullptr, {"register 0x7FF612340000"}, 0},
    {"process attach at process start", DLL_PROCESS_ATTACH, processStartOrExit, {"register 0x7FF612340000"}, 0},
    {"process detach by FreeLibrary", DLL_PROCESS_DETACH, nullptr, {"unregister 0x7FF612340000"}, 1},
    {"process detach at process exit", DLL_PROCESS_DETACH, processStartOrExit, {"unregister 0x7FF612340000"}, 0},
    {"thread attach", DLL_THREAD_ATTACH, nullptr, {}, 0},
    {"thread detach", DLL_THREAD_DETACH, nullptr, {}, 0},
    {"reason 99, which the loader might add later", 99, nullptr, {}, 0},
};

class DllMainReason : public PluginTest, public testing::WithParamInterface<ReasonRow> {};

// Only FreeLibrary gives the runtime's pool back: at process exit the system frees everything.
TEST_P(DllMainReason, ActsOnTheReasonAlone) {
    const ReasonRow& row = GetParam();
    // The counter is compared as a difference, so releases counted before this test do not matter.
    int releasesBefore = runtimePoolReleases;
    EXPECT_EQ(DllMain(testModule, row.reason, row.reserved), 1);
    EXPECT_LINES(transcript(), row.events);
    EXPECT_EQ(runtimePoolReleases - releasesBefore, row.poolReleases);
    // Each row starts from a host with nothing registered, so a detach or a thread reason must
    // leave the entry null, and only process attach may set it.
    EXPECT_EQ(registeredEntry, row.reason == DLL_PROCESS_ATTACH ? &ScriptMain : nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(workDir)) << "DllMain must not open a file";
}

INSTANTIATE_TEST_SUITE_P(Reasons, DllMainReason, testing::ValuesIn(reasonRows),
                         [](const auto& row) { return testName(row.param.what); });

// The script is never resumed between attach and detach, so the old log must survive byte for
// byte. Opening the log in DllMain instead of in the script would empty it and fail here.
TEST_F(PluginTest, ScriptThatNeverRunsTouchesNoFile) {
    writeBytes("Plumewake.log", "stale\n");
    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    DllMain(testModule, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(readBytes("Plumewake.log"), "stale\n");
}

TEST_F(PluginTest, FirstUpdateRunsBeforeTheFirstYieldAndEachLaterOneIsFollowedByOne) {
    // No settings file: the loop is entered all the same, on control 0.
    world.vehicle = 7;
    world.clock = 1000;
    loadAndStart();
    // The natives of an update that decides: with the character in a vehicle, both control queries
    // follow. The first update already decides, since the clock stands at 1000 while the last
    // update tick was reset to 0.
    std::vector<std::string> decision = {"playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7",
                                         "isControlJustPressed(0, 0) -> 0",
                                         "isControlPressed(0, 0) -> 0", "wait 0"};
    std::vector<std::string> expected = {"register 0x7FF612340000"};
    expected.insert(expected.end(), decision.begin(), decision.end());
    EXPECT_LINES(transcript(), expected);
    EXPECT_LINES(logLines(), logText::startUp(0, {}));

    // Events before this mark belong to the start-up and are left out of the second comparison.
    std::size_t mark = hostEvents.size();
    // The clock stands still over these two resumptions, so each update asks only for the
    // character and the vehicle and then yields. The decide call adds 201 to the clock, which is
    // past the interval, and the controls are read again.
    step();
    step();
    decide();
    std::vector<std::string> idle = {"playerCharacter() -> 1", "vehicleOfCharacter(1, 0) -> 7", "wait 0"};
    expected = idle;
    expected.insert(expected.end(), idle.begin(), idle.end());
    expected.insert(expected.end(), decision.begin(), decision.end());
    EXPECT_LINES(transcriptFrom(mark), expected);
}

// Every wrapper against the host's own table: label (from the hash), slot count and encodings.
TEST_F(PluginTest, EveryNativeWrapperPushesItsSlotsInOrder) {
    const Vector3 offset(0.5f, -1.0f, 0.0f);
    const Vector3 rotation(0.0f, 180.0f, -2.5f);
    struct Case {
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {[] { playerCharacter(); }, "playerCharacter() -> 1"},
        {[] { vehicleOfCharacter(1, 0); }, "vehicleOfCharacter(1, 0) -> 0"},
        {[] { isControlJustPressed(0, -86); }, "isControlJustPressed(0, -86) -> 0"},
        {[] { isControlPressed(0, 86); }, "isControlPressed(0, 86) -> 0"},
        {[] { boneIndexByName(-5, "exhaust_2"); }, "boneIndexByName(-5, \"exhaust_2\") -> -1"},
        {[] { isParticleAssetLoaded("core"); }, "isParticleAssetLoaded(\"core\") -> 1"},
        {[] { requestParticleAsset("core"); }, "requestParticleAsset(\"core\") -> 0"},
        {[] { useParticleAsset("core"); }, "useParticleAsset(\"core\") -> 0"},
        {[&] { startLoopedOnEntity("smoke", 7, offset, rotation, 0.3f); },
         "startLoopedOnEntity(\"smoke\", 7, 0.5, -1, 0, 0, 180, -2.5, 0.3, 0, 1, 0) -> 100"},
        {[&] { startLoopedOnEntityBone("smoke", 7, offset, rotation, 12, 1.5f); },
         "startLoopedOnEntityBone(\"smoke\", 7, 0.5, -1, 0, 0, 180, -2.5, 12, 1.5, 0, 1, 0) -> 100"},
        {[] { releaseParticleAsset("core"); }, "releaseParticleAsset(\"core\") -> 0"},
        {[] { setLoopedColor(-1, 255.0f, -1.5f, 0.25f); }, "setLoopedColor(-1, 255, -1.5, 0.25, 0) -> 0"},
        {[] { stopLooped(42); }, "stopLooped(42, 0) -> 0"},
        {[] { removeParticleFx(0); }, "removeParticleFx(0, 0) -> 0"},
        {[] { removeParticleFxFromEntity(-7); }, "removeParticleFxFromEntity(-7) -> 0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        // A fresh host for each row keeps the transcript to one line and makes both start calls
        // answer 100, the first handle given out.
        resetHost();
        row.call();
        EXPECT_LINES(transcript(), std::vector<std::string>{row.line});
    }
}

TEST_F(PluginTest, SlotsCarryTheExactBits) {
    // The int and the three floats each fill one 64-bit slot. Had -1 been sign-extended, its slot
    // would read 0xFFFFFFFFFFFFFFFF; negative zero is used because its sign shows only in the
    // bits.
    setLoopedColor(-1, 0.3f, FLT_MAX, -0.0f);
    ASSERT_EQ(hostEvents.size(), 1u);
    EXPECT_EQ(hostEvents[0].slots, (std::vector<std::uint64_t>{
                                       0x00000000FFFFFFFF, // high half zero whatever the sign
                                       0x000000003E99999A, // 0.3f
                                       0x000000007F7FFFFF, // FLT_MAX
                                       0x0000000080000000, // -0.0f
                                       0}));

    resetHost();
    const char* name = "exhaust_3";
    // INT32_MIN has only its top bit set, so a sign-extending conversion would show up in the
    // upper half of the slot.
    boneIndexByName(INT32_MIN, name);
    ASSERT_EQ(hostEvents.size(), 1u);
    // The name's slot must hold the caller's own pointer, not the address of a copy. The text it
    // points to is recorded under the same index, 1.
    EXPECT_EQ(hostEvents[0].slots,
              (std::vector<std::uint64_t>{0x0000000080000000, reinterpret_cast<std::uintptr_t>(name)}));
    EXPECT_EQ(hostEvents[0].texts[1], "exhaust_3");
}

TEST_F(PluginTest, ResultIsTheSignedLowHalfOfTheSlot) {
    struct Case {
        std::int32_t answer;
        std::uint64_t upperHalf;
    } cases[] = {{-7, 0}, {-1, 0xDEADBEEF00000000}, {INT32_MAX, 0xFFFFFFFF00000000}, {0, 1ull << 32}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.answer);
        world.character = row.answer;
        world.resultHighHalf = row.upperHalf;
        EXPECT_EQ(playerCharacter(), row.answer);
    }
}

// A host answers a float as its bits in the low half; whatever the upper half holds, the helper
// gives back those bits as the float, never the integer's value.
TEST_F(PluginTest, FloatResultIsTheBitsOfTheLowHalf) {
    // The values include a negative zero and a subnormal, which a conversion through the integer's
    // value or a flush to zero would change.
    for (float answer : {1.5f, -0.0f, -3.25e-41f, 3.4028235e38f}) {
        SCOPED_TRACE(answer);
        std::int32_t bits;
        std::memcpy(&bits, &answer, sizeof bits);
        world.character = bits;
        world.resultHighHalf = 0xDEADBEEF00000000;
        // The hash is set up first, then the call is made with no arguments pushed; the host
        // answers it from world.character, which holds the float's bits.
        nativeInit(0xD80958FC74E988A6);
        const float result = callNativeFloat();
        // Bytes are compared because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&result, &answer, sizeof answer), 0) << result;
    }
}

} // namespace
