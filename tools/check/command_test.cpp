// The checker as a console program: its usage, its statuses, the wrapping to the console's width,
// the colour blocks and the wait for Enter, with the console's facts forced through the seam.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support-base/files.h"
#include "test-support/settings_cases.h"
#include "tools/check/check.h"
#include "tools/check/command.h"
#include "tools/check/reading.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string errors;
};

Outcome run(const std::vector<std::string>& arguments, const Console& console) {
    std::ostringstream out;
    std::ostringstream errors;
    const int status = runChecker(arguments, console, out, errors).status;
    return {status, out.str(), errors.str()};
}

// The usage as the table's help case holds it.
std::string usage() {
    const std::string text = readBytes(std::string(PLUMEWAKE_CHECK_CASES) + "/help.expected");
    return text.substr(text.find("\nreport:\n") + 9);
}

Console redirected() {
    return {};
}

Console console(std::size_t width, bool colors = true) {
    Console shown;
    shown.isConsole = true;
    shown.width = width;
    shown.colors = colors;
    return shown;
}

class Command : public testing::Test {
protected:
    void SetUp() override { unsetenv("NO_COLOR"); }
    void TearDown() override { unsetenv("NO_COLOR"); }
    InTemporaryFolder folder{"plumewake-command"};
};

TEST_F(Command, PrintsTheUsageForEachWayOfAsking) {
    ASSERT_NE(usage().find("Exit status:"), std::string::npos);
    for (const char* asking : {"/?", "-?", "-h", "--help", "/h"}) {
        SCOPED_TRACE(asking);
        const Outcome help = run({asking}, redirected());
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, usage());
        EXPECT_EQ(help.errors, "");
    }
}

TEST_F(Command, RefusesTwoFiles) {
    const Outcome two = run({"a.ini", "b.ini"}, redirected());
    EXPECT_EQ(two.status, unreadable);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.errors, "plumewake-check: one file at most, not 2.\n\n" + usage());
}

// In a console, each colour is a block of true colour; values outside 0 to 255 are clamped for
// the block only, and the line says so. The text is wrapped to the console's width.
TEST_F(Command, DrawsTheColorsInAConsole) {
    writeBytes("Plumewake.ini", "86\r\n255 0 0 1.5\r\n-20 300 127.6 2\r\n");
    const Outcome shown = run({}, console(60));
    EXPECT_EQ(shown.status, wholeFileUsed);
    EXPECT_EQ(shown.out, "Plumewake.ini: the plug-in uses the whole file.\n"
                         "\n"
                         "Plumewake.log will begin with these lines:\n" +
                             logText::asReportLines(logText::startUp(
                                 86, {logText::color(255, 0, 0, 1.5f), logText::color(-20, 300, 127.6f, 2)})) +
                             "\n"
                         "The colours on the exhaust bones, in the order a press\n"
                         "tries them:\n"
                         "    exhaust    \x1b[48;2;255;0;0m      \x1b[0m  red 255, green 0, blue 0, scale 1.5\n"
                         "    exhaust_2  \x1b[48;2;0;255;128m      \x1b[0m  red -20, green 300, blue 127.6,\n"
                         "      scale 2 (the block shows it clamped to 0 to 255)\n"
                         "\n"
                         "Control 86 toggles the smoke, with 2 colour groups, so a\n"
                         "press tries up to 2 exhaust bones.\n");
}

// Redirected, with NO_COLOR set, or in a console that cannot show the sequences: no escape code.
TEST_F(Command, WritesPlainTextWithoutAConsoleThatShowsColors) {
    writeBytes("Plumewake.ini", "86\n255 0 0 1.5\n");
    const std::string plain = run({}, redirected()).out;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(plain.find("    exhaust  red 255, green 0, blue 0, scale 1.5\n"), std::string::npos) << plain;
    EXPECT_EQ(run({}, console(80, false)).out, plain);
    setenv("NO_COLOR", "1", 1);
    EXPECT_EQ(run({}, console(80)).out, plain);
    setenv("NO_COLOR", "", 1); // set but empty: colours stay
    EXPECT_NE(run({}, console(80)).out.find("\x1b[48;2;255;0;0m"), std::string::npos);
}

// Only a window of its own, as a double-click from Explorer gives, waits; a command prompt's never.
TEST_F(Command, AsksForEnterOnlyInAWindowOfItsOwn) {
    writeBytes("Plumewake.ini", "86\n255 0 0 1.5\n");
    Console own = console(80);
    own.ownWindow = true;
    const std::string fromExplorer = run({}, own).out;
    const std::string fromPrompt = run({}, console(80)).out;
    EXPECT_EQ(fromExplorer, fromPrompt + "\nPress Enter to close this window.\n");
    EXPECT_EQ(fromPrompt.find("Press Enter"), std::string::npos);
    EXPECT_EQ(run({"--help"}, own).out, usage() + "\nPress Enter to close this window.\n");
}

// Indented lines wrap under their indent; only the log's marked lines stay whole, and a colour
// block counts as the columns it shows.
TEST(Wrapping, BreaksEveryLineAtSpacesButTheLogs) {
    const std::pair<const char*, const char*> cases[] = {
        {"one two three four\n", "one two three four\n"},
        {"aaaa bbbb cccc dddd eeee ffff gggg\n", "aaaa bbbb cccc dddd\neeee ffff gggg\n"},
        {"abcdefghijklmnopqrstuvwxyz end\n", "abcdefghijklmnopqrstuvwxyz\nend\n"},
        {"    an indented line that is long\n", "    an indented line\n      that is long\n"},
        {"    abcdefghijklmnopqrstuvwxyz end\n", "    abcdefghijklmnopqrstuvwxyz\n      end\n"},
        {"\x01    a log line that is kept whole\n", "    a log line that is kept whole\n"},
        {"  \x1b[48;2;1;2;3m      \x1b[0m  red 1 green 2\n", "  \x1b[48;2;1;2;3m      \x1b[0m  red 1\n    green 2\n"},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(wrapped(text, 21), lines) << text;
    }
}

} // namespace

namespace {

// The colour lines write numbers as the colour page does: plain decimals, the shortest that read
// back, an exponent only for the very large and the very small.
TEST(PlainText, WritesTheShortestPlainDecimals) {
    const std::pair<float, const char*> cases[] = {
        {255.0f, "255"},      {0.25f, "0.25"}, {-0.5f, "-0.5"},        {-0.0f, "-0"},
        {127.6f, "127.6"},    {1e10f, "10000000000"}, {3.4028235e38f, "3.4028235e38"},
        {1e-7f, "0.0000001"}, {1e-8f, "1e-8"}, {1.5e-6f, "0.0000015"}, {0.3f, "0.3"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(plainText(value), text);
    }
}

} // namespace
