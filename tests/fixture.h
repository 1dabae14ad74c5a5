// The native tests: a fixture that gives each test a fresh working directory, a fresh
// host world and the plug-in's globals in their load-time state, and drives the real script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/platform.h"
#include "scripted-world/failing_alloc.h"
#include "scripted-world/script_runner.h"
#include "scripted-world/world.h"
#include "tests/files.h"
#include "tests/log_lines.h"

// The module handle the tests loads the plug-in with.
const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(0x7FF612340000);

// Puts every plug-in global back in its load-time state, destroying leftover records with the
// host muted (the real module leaves them to the host at unload).
void resetPluginState();

// The usual world: the character in vehicle 7, whose bones "exhaust" and "exhaust_2" are 3 and 4,
// with the clock at 1000.
void sitInTwoExhaustVehicle();

// The sample settings: control 86, a red and a blue group at scale 1.5.
inline const std::string twoColourSettings = "86\n255 0 0 1.5\n0 0 255 1.5\n";

// Plumewake.log after the start-up on twoColourSettings.
inline const std::vector<std::string> twoColourStartLog =
    logText::startUp(86, {logText::color(255, 0, 0, 1.5f), logText::color(0, 0, 255, 1.5f)});

// The log lines of a press that starts twoColourSettings' smoke on both bones of the
// two-exhaust vehicle (sitInTwoExhaustVehicle), with the particle asset loaded.
inline const std::vector<std::string> twoExhaustPressLog = {
    logText::pressed,        logText::checkBoneFor(0), logText::checkBoneIndex(3), logText::started,
    logText::colored,        logText::checkBoneFor(1), logText::checkBoneIndex(4), logText::started,
    logText::colored,
};

// Where a line stands in a log: the index of its first occurrence, which the test asserts exists.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line);

// The lines of `first`, then those of `then`.
std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& then);

// Plumewake.log split at "\n"; each entry is one line's text.
std::vector<std::string> logLines();

// The transcript from event `from` on.
std::vector<std::string> transcriptFrom(std::size_t from);

// The bone names the host was asked for, in order.
std::vector<std::string> boneLookups();

// For EXPECT_LINES: passes when both lists are equal, else names the first line that differs
// with a few lines around it on both sides.
::testing::AssertionResult sameLines(const char* actualText, const char* expectedText,
                                     const std::vector<std::string>& actual,
                                     const std::vector<std::string>& expected);
#define EXPECT_LINES(actual, expected) EXPECT_PRED_FORMAT2(sameLines, actual, expected)

// A table row's text as a test name: letters and digits kept, a minus sign spelled out, every
// other run of characters one underscore. For INSTANTIATE_TEST_SUITE_P:
//     [](const auto& row) { return testName(row.param.what); }
std::string testName(const std::string& text);

class PlugInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // DllMain attach, then the script's first resumption: start-up and the first updateSmoke.
    void loadAndStart();
    // One more resumption of the script.
    void step();
    // Moves the clock past the decision interval, then resumes the script once: it decides.
    void decide(std::uint64_t advance = 201);
    // A decision at which the control is reported just pressed.
    void press();

    // The test's own working directory, removed after it.
    std::filesystem::path workDir;

private:
    std::optional<InTemporaryFolder> folder;
};
