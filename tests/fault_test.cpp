// Faults from outside the plug-in: a log that cannot be created or written, a settings file that
// is not a file, text blocks that cannot be allocated, a host that answers nonsense. In each case
// the script keeps running, the smoke toggles where the host allows, and nothing breaks.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "test-support/fixture.h"
#include "host/entry.h"
#include "log/log.h"

namespace {

// The log of a clean run of the fixture's scenario: start-up, a press on, a press off.
const std::vector<std::string> cleanLog =
    concat(concat(twoColorStartLog, twoExhaustPressLog), {logText::pressed, logText::removing});

// Root passes every permission check, so a read-only directory stops nobody in CI. Without
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in its effective set a thread obeys the mode bits like
// any user; a thread started meanwhile (the script's) inherits the reduced set and keeps it.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall(SYS_capget, &header, saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (dropped) {
            syscall(SYS_capset, &header, saved);
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

// Whether this thread may create a file in `dir`.
bool canCreateIn(const std::filesystem::path& dir) {
    std::filesystem::path probe = dir / "probe";
    bool created = std::ofstream(probe).is_open();
    std::filesystem::remove(probe);
    return created;
}

} // namespace

class Faults : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        writeBytes("Plumewake.ini", twoColorSettings);
        sitInTwoExhaustVehicle();
    }

    // Back to a freshly loaded module and a fresh world, for a second run in one test.
    void reload() {
        stopScript();
        resetPluginState();
        resetHost();
        std::filesystem::remove_all("Plumewake.log");
        sitInTwoExhaustVehicle();
    }

    struct Toggle {
        unsigned long long startedByFirstPress = 0;
        std::size_t liveAfterFirstPress = 0;
        std::size_t liveAfterSecondPress = 0;
    };

    // A press on, then a press off with the resumptions that the removal spreads over.
    Toggle toggleOnAndOff() {
        Toggle toggle;
        press();
        toggle.startedByFirstPress = world.effectsStarted;
        toggle.liveAfterFirstPress = world.liveEffects.size();
        press();
        step();
        step();
        toggle.liveAfterSecondPress = world.liveEffects.size();
        return toggle;
    }

    // The script still answers every resumption with a wait, and nothing was misused.
    void expectStillRunningAndClean() {
        for (int i = 0; i < 3; ++i) {
            world.clock += 250;
            ASSERT_TRUE(resumeScript());
            ASSERT_FALSE(hostEvents.empty());
            EXPECT_EQ(hostEvents.back().kind, HostEventKind::Wait);
        }
        for (const std::string& line : transcript()) {
            EXPECT_EQ(line.rfind("BREACH", 0), std::string::npos) << line;
        }
        EXPECT_EQ(world.effectBreaches, std::vector<std::string>());
    }

    void expectFullToggle(const Toggle& toggle) {
        EXPECT_EQ(toggle.startedByFirstPress, 2u);
        EXPECT_EQ(toggle.liveAfterFirstPress, 2u);
        EXPECT_EQ(toggle.liveAfterSecondPress, 0u);
    }
};

TEST_F(Faults, CleanRunIsTheReference) {
    loadAndStart();
    expectFullToggle(toggleOnAndOff());
    EXPECT_LINES(logLines(), cleanLog);
    expectStillRunningAndClean();
}

TEST_F(Faults, LogNameTakenByADirectory) {
    std::filesystem::create_directory("Plumewake.log");
    loadAndStart();
    expectFullToggle(toggleOnAndOff());
    EXPECT_TRUE(std::filesystem::is_directory("Plumewake.log"));
    EXPECT_TRUE(std::filesystem::is_empty("Plumewake.log"));
    EXPECT_FALSE(logStream.good());
    expectStillRunningAndClean();
}

// The working directory is read-only: no log can be created, the settings are still read.
TEST_F(Faults, LogInAReadOnlyDirectory) {
    std::filesystem::path dir = std::filesystem::path(workDir) / "read-only";
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file("Plumewake.ini", dir / "Plumewake.ini");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                          std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
    std::filesystem::current_path(dir);
    {
        WithoutPermissionOverride asAnyUser;
        if (canCreateIn(dir)) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
            GTEST_SKIP() << "this machine cannot make a directory read-only for this process";
        }
        loadAndStart(); // the script's thread starts here, with the reduced rights
    }
    Toggle toggle = toggleOnAndOff();
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    expectFullToggle(toggle);
    EXPECT_FALSE(std::filesystem::exists("Plumewake.log"));
    EXPECT_TRUE(logStream.fail());
    expectStillRunningAndClean();
}

// A full device: the log opens, and its very first line fails.
TEST_F(Faults, LogOnAFullDevice) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    std::filesystem::create_symlink("/dev/full", "Plumewake.log");
    loadAndStart();
    EXPECT_TRUE(logStream.bad());
    expectFullToggle(toggleOnAndOff());
    EXPECT_TRUE(std::filesystem::is_symlink("Plumewake.log"));
    expectStillRunningAndClean();
}

// A write fails mid-run, in the middle of the first press: the file keeps exactly the bytes that
// fitted, every later line is dropped, and the press still goes through.
TEST_F(Faults, LogWriteFailsMidRun) {
    const rlim_t limit = 200;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    loadAndStart();
    Toggle toggle = toggleOnAndOff();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_LT(limit, withLineEnds(cleanLog, "\n").size());
    EXPECT_EQ(readBytes("Plumewake.log"), withLineEnds(cleanLog, "\n").substr(0, limit));
    EXPECT_TRUE(logStream.bad());
    expectFullToggle(toggle);
    expectStillRunningAndClean();
}

// A settings file that cannot be read, and what is done to it before the script starts.
struct NoSettingsRow {
    const char* what;
    void (*arrange)();
    // Done after the module is loaded and before its script first runs.
    void (*betweenLoadAndStart)();
    // Loaded without the permission override, so that the mode bits hold for root too.
    bool asAnyUser;
    friend void PrintTo(const NoSettingsRow& row, std::ostream* out) { *out << row.what; }
};

const NoSettingsRow noSettingsRows[] = {
    {"a directory", [] {
         std::filesystem::remove("Plumewake.ini");
         std::filesystem::create_directory("Plumewake.ini");
     }, [] {}, false},
    {"a dangling link", [] {
         std::filesystem::remove("Plumewake.ini");
         std::filesystem::create_symlink("gone.ini", "Plumewake.ini");
     }, [] {}, false},
    {"vanishes between load and start", [] {}, [] { std::filesystem::remove("Plumewake.ini"); }, false},
    {"not readable", [] { std::filesystem::permissions("Plumewake.ini", std::filesystem::perms::none); },
     [] {}, true},
};

class FaultsNoSettings : public Faults, public testing::WithParamInterface<NoSettingsRow> {};

// Without settings a press is recognised and starts nothing: there is no colour.
TEST_P(FaultsNoSettings, PressesAreRecognisedAndStartNothing) {
    const NoSettingsRow& row = GetParam();
    row.arrange();
    {
        std::optional<WithoutPermissionOverride> override;
        if (row.asAnyUser) {
            override.emplace();
            if (std::ifstream("Plumewake.ini").is_open()) {
                std::filesystem::permissions("Plumewake.ini", std::filesystem::perms::owner_all);
                GTEST_SKIP() << "this machine cannot make a file unreadable for this process";
            }
        }
        DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
        row.betweenLoadAndStart();
        resumeScript(); // the script's thread starts here, with the reduced rights
    }
    Toggle toggle = toggleOnAndOff();
    EXPECT_EQ(toggle.startedByFirstPress, 0u);
    EXPECT_LINES(logLines(), concat(logText::startUp(0, {}), {logText::pressed, logText::pressed}));
    expectStillRunningAndClean();
}

INSTANTIATE_TEST_SUITE_P(Files, FaultsNoSettings, testing::ValuesIn(noSettingsRows),
                         [](const auto& row) { return testName(row.param.what); });

// Every 256-byte block fails: each formatted line is empty, the first effect needs no formatted
// name and starts, the second has no name to look up, and the next press removes the one.
TEST_F(Faults, EveryTextBlockFails) {
    failingBlockAllocations = -1;
    loadAndStart();
    Toggle toggle = toggleOnAndOff();
    EXPECT_EQ(toggle.startedByFirstPress, 1u);
    EXPECT_EQ(toggle.liveAfterSecondPress, 0u);
    // The second start ends at its bone's name; every formatted line is empty.
    std::vector<std::string> expected = concat(twoColorStartLog, twoExhaustPressLog);
    expected.resize(indexOf(expected, logText::checkBoneIndex(4)));
    expected = concat(expected, {logText::pressed, logText::removing});
    for (std::string& line : expected) {
        if (!logText::isPlainLine(line)) {
            line.clear();
        }
    }
    EXPECT_LINES(logLines(), expected);
    EXPECT_EQ(formatBuffer, nullptr);
    expectStillRunningAndClean();
}

// The one 256-byte block of the run that fails, named by what it was taken for.
enum class Block { ForLine, ForSecondBoneName, PastTheLast };
struct BlockRow {
    const char* what;
    Block block;
    std::string line; // for ForLine: the clean log's line formatted in it
    unsigned long long started;
    friend void PrintTo(const BlockRow& row, std::ostream* out) { *out << row.what; }
};

const BlockRow blockRows[] = {
    {"control line", Block::ForLine, logText::control(86), 2},
    {"first colour line", Block::ForLine, logText::color(255, 0, 0, 1.5f), 2},
    {"second colour line", Block::ForLine, logText::color(0, 0, 255, 1.5f), 2},
    {"check bone for exhaust 0", Block::ForLine, logText::checkBoneFor(0), 2},
    {"check bone index 3", Block::ForLine, logText::checkBoneIndex(3), 2},
    {"check bone for exhaust 1", Block::ForLine, logText::checkBoneFor(1), 2},
    {"bone name exhaust_2", Block::ForSecondBoneName, "", 1},
    {"check bone index 4", Block::ForLine, logText::checkBoneIndex(4), 2},
    {"past the last block of the run", Block::PastTheLast, "", 2},
};

class FaultsOneBlock : public Faults, public testing::WithParamInterface<BlockRow> {
protected:
    // The clean run, with the number of log lines written when each block was taken: a line's
    // block is the last one taken before the line is written.
    static std::vector<std::size_t>& linesAtEachBlock() {
        static std::vector<std::size_t> lines;
        return lines;
    }
    std::vector<std::size_t> cleanRunBlocks() {
        linesAtEachBlock().clear();
        onBlockAllocation = [] { linesAtEachBlock().push_back(logLines().size()); };
        loadAndStart();
        toggleOnAndOff();
        onBlockAllocation = nullptr;
        reload();
        return linesAtEachBlock();
    }
    // Which allocation of the run the row's block is, counted from 1.
    long allocationOf(const BlockRow& row, const std::vector<std::size_t>& blocks) {
        if (row.block == Block::PastTheLast) {
            return static_cast<long>(blocks.size()) + 1;
        }
        const bool last = row.block == Block::ForLine;
        const std::size_t written =
            last ? indexOf(cleanLog, row.line) : indexOf(cleanLog, logText::checkBoneFor(1)) + 1;
        long found = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            if (blocks[k] == written && (last || found == 0)) {
                found = static_cast<long>(k) + 1;
            }
        }
        EXPECT_NE(found, 0) << "no block was taken for " << row.what;
        return found;
    }
};

// Its line comes out empty, except for the bone name of the second colour: without a name there
// is nothing to look up, and that press's start ends after one effect, as at a missing bone.
TEST_P(FaultsOneBlock, FailsAndOnlyItsLineOrItsBoneIsMissing) {
    const BlockRow& row = GetParam();
    blockAllocationsBeforeFailing = allocationOf(row, cleanRunBlocks()) - 1;
    failingBlockAllocations = 1;
    loadAndStart();
    Toggle toggle = toggleOnAndOff();
    EXPECT_EQ(toggle.startedByFirstPress, row.started);
    EXPECT_EQ(toggle.liveAfterSecondPress, 0u);
    std::vector<std::string> expected = cleanLog;
    if (row.block == Block::ForLine) {
        expected[indexOf(expected, row.line)].clear();
    } else if (row.block == Block::ForSecondBoneName) {
        // The second record's lines go, up to the next press.
        auto from = expected.begin() + static_cast<std::ptrdiff_t>(indexOf(expected, logText::checkBoneIndex(4)));
        expected.erase(from, std::find(from, expected.end(), logText::pressed));
    }
    EXPECT_LINES(logLines(), expected);
    const std::vector<std::string> lookups = {"exhaust", "exhaust_2"};
    EXPECT_LINES(boneLookups(), std::vector<std::string>(lookups.begin(), lookups.begin() + row.started));
    expectStillRunningAndClean();
}

INSTANTIATE_TEST_SUITE_P(Blocks, FaultsOneBlock, testing::ValuesIn(blockRows),
                         [](const auto& row) { return testName(row.param.what); });

// A host that answers 0 to everything puts the player in no vehicle: the script goes on taking
// decisions that do nothing, and calls nothing but the two natives of every tick.
TEST_F(Faults, HostAnswersZeroToEveryNative) {
    world.answerZero = true;
    loadAndStart();
    Toggle toggle = toggleOnAndOff();
    EXPECT_EQ(toggle.startedByFirstPress, 0u);
    for (const HostEvent& event : hostEvents) {
        if (event.kind == HostEventKind::Native) {
            const std::string label = nativeLabel(event.hash);
            EXPECT_TRUE(label == "playerCharacter" || label == "vehicleOfCharacter") << describe(event);
        }
    }
    EXPECT_LINES(logLines(), twoColorStartLog) << "only the start-up logs: no press reaches the script";
    expectStillRunningAndClean();
}

// The host fails for a while with the smoke on, and recovers: the smoke stays on meanwhile, and
// the next press after the recovery removes it.
TEST_F(Faults, HostAnswersZeroForAWhileWithSmokeOn) {
    loadAndStart();
    press();
    ASSERT_EQ(world.liveEffects.size(), 2u);
    world.answerZero = true;
    world.justPressed = 1;
    for (int i = 0; i < 5; ++i) {
        decide();
    }
    EXPECT_EQ(world.liveEffects.size(), 2u);
    world.answerZero = false;
    decide();
    world.justPressed = 0;
    step();
    step();
    EXPECT_EQ(world.liveEffects.size(), 0u);
    EXPECT_LINES(logLines(), cleanLog);
    expectStillRunningAndClean();
}

class FaultsUpperHalf : public Faults, public testing::WithParamInterface<std::uint64_t> {};

// Garbage in the upper half of the result slot changes nothing: same natives, same log.
TEST_P(FaultsUpperHalf, OfEveryResultChangesNothing) {
    loadAndStart();
    toggleOnAndOff();
    const std::vector<std::string> cleanTranscript = transcript();
    reload();
    world.resultHighHalf = GetParam();
    loadAndStart();
    Toggle toggle = toggleOnAndOff();
    expectFullToggle(toggle);
    EXPECT_LINES(transcript(), cleanTranscript);
    EXPECT_LINES(logLines(), cleanLog);
    expectStillRunningAndClean();
}

INSTANTIATE_TEST_SUITE_P(Garbage, FaultsUpperHalf,
                         testing::Values(0xFFFFFFFF00000000ull, 0xDEADBEEF00000000ull, 0x0000000100000000ull),
                         [](const auto& row) {
                             char name[32];
                             std::snprintf(name, sizeof name, "0x%016llX",
                                           static_cast<unsigned long long>(row.param));
                             return std::string(name);
                         });
