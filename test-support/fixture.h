// The native tests: a fixture that gives each test a fresh working directory, a fresh
// host world and the plug-in's globals in their load-time state, and drives the real script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support-base/files.h"
#include "test-support/native_run.h"

// Where a line stands in a log: the index of its first occurrence, which the test asserts exists.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line);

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

class PluginTest : public ::testing::Test {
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
