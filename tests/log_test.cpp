// The diagnostic log: exact bytes, formatting, and a stream that cannot be opened or written.
#include <filesystem>

#include "test-support/fixture.h"
#include "test-support/format_cases.h"
#include "log/log.h"

namespace {

TEST_F(PluginTest, OpenLogEmptiesAnOldLogAndEveryLineEndsWithItsTerminator) {
    writeBytes("Plumewake.log", "a line from the last run\n");
    openLog();
    // Opening alone has to empty the file, before a line is written.
    EXPECT_EQ(readBytes("Plumewake.log"), "");
    logLine("control pressed");
    logLine("");
    logValue("check bone index %u", 0);
    EXPECT_EQ(readBytes("Plumewake.log"), "control pressed\n\ncheck bone index 0\n")
        << "each line is flushed at once, the last one included";
}

TEST_F(PluginTest, FormattingGivesTheExactTexts) {
    for (const FormatCase& row : formatCases) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(formatted(row), row.expected);
    }
}

TEST_F(PluginTest, EveryFormattedTextTakesAFreshBlockAndPlainLinesTakeNone) {
    openLog();
    // Each of the three formatting calls below must add exactly one to this count. The buffer then
    // shows the text of the last call, the colour line.
    unsigned long long before = blockAllocations;
    logLine("before read colors");
    EXPECT_EQ(blockAllocations, before);
    formatValue("exhaust_%u", 2);
    logValue("check bone for exhaust %u", 1);
    logColor(1, 2, 3, 4);
    EXPECT_EQ(blockAllocations, before + 3);
    EXPECT_EQ(std::string(formatBuffer), "color r:1.000 g:2.000 b:3.000 scale:4.000");
}

TEST_F(PluginTest, WithoutABlockTheLineIsEmptyAndThereIsNoText) {
    openLog();
    // The three failures are used up by formatValue, logValue and logColor. The two log calls
    // still end their lines, giving two empty ones, and the last call gets a block again.
    failingBlockAllocations = 3;
    EXPECT_EQ(formatValue("exhaust_%u", 2), nullptr);
    EXPECT_EQ(formatBuffer, nullptr);
    logValue("control toggle smoke %i", 86);
    logColor(255, 255, 255, 0.3f);
    logValue("check bone index %u", 4);
    EXPECT_EQ(readBytes("Plumewake.log"), "\n\ncheck bone index 4\n");
}

TEST_F(PluginTest, SecondOpenFailsAndTheOpenFileGetsNoMoreLines) {
    openLog();
    logLine("one");
    // Opening a file stream that is already open sets failbit and leaves the first file attached
    // and not truncated. Later insertions are dropped until the state is cleared.
    openLog();
    logLine("two");
    EXPECT_FALSE(logStream.good());
    EXPECT_TRUE(logStream.is_open());
    EXPECT_EQ(readBytes("Plumewake.log"), "one\n");
}

TEST_F(PluginTest, ALogThatCannotBeCreatedDropsEveryLineQuietly) {
    // A directory under the log's name makes the open fail whatever the user's permissions are.
    std::filesystem::create_directory("Plumewake.log");
    openLog();
    EXPECT_TRUE(logStream.fail());
    logLine("control pressed");
    logValue("check bone index %u", 3);
    logColor(1, 2, 3, 4);
    EXPECT_TRUE(std::filesystem::is_directory("Plumewake.log"));
    EXPECT_TRUE(std::filesystem::is_empty("Plumewake.log"));
}

TEST_F(PluginTest, AFailedWriteLeavesTheStreamBadForGood) {
    // /dev/full can be opened, but writes to it fail for lack of space, so the error appears only
    // when the first line is flushed.
    std::filesystem::create_symlink("/dev/full", "Plumewake.log");
    openLog();
    EXPECT_TRUE(logStream.good());
    logLine("control pressed");
    EXPECT_TRUE(logStream.bad());
    // With the link gone, a log call that reopened the file would create a new one, which the last
    // check would find.
    std::filesystem::remove("Plumewake.log");
    logLine("set color");
    logValue("check bone index %u", 3);
    EXPECT_TRUE(logStream.bad());
    EXPECT_FALSE(std::filesystem::exists("Plumewake.log"));
}

} // namespace
