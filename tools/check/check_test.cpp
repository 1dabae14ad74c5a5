// The settings checker over every kind of file a player may write: what it reports and its exit
// status, compared whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/check/check.h"
#include "tests/settings_cases.h"

namespace fs = std::filesystem;

namespace {

// Each test in a fresh empty folder of its own, which is the current one.
class Check : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("plumewake-check-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    // Writes the settings file: null content for no file, "<dir>" for a folder in its place.
    static void placeFile(const char* content, std::size_t size) {
        fs::remove_all("Plumewake.ini");
        if (content && std::string(content) == "<dir>") {
            fs::create_directory("Plumewake.ini");
        } else if (content) {
            std::ofstream("Plumewake.ini", std::ios::binary).write(content, static_cast<std::streamsize>(size));
        }
    }

    static std::string readBytes(const char* name) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    fs::path folder;
    fs::path previous;
};

struct Case {
    const char* what;
    const char* content; // null for no file, "<dir>" for a folder in its place
    std::size_t size;
    CheckStatus status;
    const char* report;
};

#define BYTES(text) text, sizeof(text) - 1

const Case cases[] = {
    {"the sample file: everything used", BYTES("86\n255 0 0 1.5\n0 0 255 1.5\n"), wholeFileUsed,
     R"(Plumewake.ini: the plug-in uses the whole file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:255.000 g:0.000 b:0.000 scale:1.500
    color r:0.000 g:0.000 b:255.000 scale:1.500

Control 86 toggles the smoke, with 2 colour groups, so a press tries up to 2 exhaust bones.
)"},
    {"file missing", nullptr, 0, unreadable,
     R"(Plumewake.ini: cannot be read: No such file or directory.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

Without the file the plug-in polls control 0 and starts no smoke. Plumewake.ini belongs in the folder the game runs from, beside ScriptHookV.dll.
)"},
    {"a folder in the file's place", "<dir>", 0, unreadable,
     R"(Plumewake.ini: cannot be read: it is a folder, not a file.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

Without the file the plug-in polls control 0 and starts no smoke. Plumewake.ini belongs in the folder the game runs from, beside ScriptHookV.dll.
)"},
    {"empty", BYTES(""), partIgnored,
     R"(Plumewake.ini: the plug-in finds no control id in this file.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

The file holds no numbers, so the plug-in polls control 0 and starts no smoke.
)"},
    {"whitespace only", BYTES(" \n\t\r\n  \n"), partIgnored,
     R"(Plumewake.ini: the plug-in finds no control id in this file.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

The file holds no numbers, so the plug-in polls control 0 and starts no smoke.
)"},
    {"byte-order mark before the control id", BYTES("\xEF" "\xBB" "\xBF" "86\n255 0 0 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

Reading stopped at line 1, column 1, at "<EF><BB><BF>86".
The file begins with a byte-order mark, three invisible bytes that some editors write at the start of a file saved as UTF-8. Save it again as plain text without a byte-order mark ("ANSI" or "UTF-8", not "UTF-8 with BOM").
The plug-in uses control 0 and reads no colours: the whole file is ignored.
Ignored, from line 1, column 1 on: <EF><BB><BF>86 255 0 0 1.5
)"},
    {"commas between the numbers", BYTES("86, 255, 0, 0, 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
Reading stopped at line 1, column 3, at ",".
A comma: numbers are separated by spaces, tabs or line breaks only, never by commas.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 1, column 3 on: , 255, 0, 0, 1.5
)"},
    {"86.5 shifts every group by one number", BYTES("86.5\n255 0 0 1.5\n0 0 255 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:0.500 g:255.000 b:0.000 scale:0.000
    color r:1.500 g:0.000 b:0.000 scale:255.000

Control 86 toggles the smoke, with 2 colour groups, so a press tries up to 2 exhaust bones.
The control id 86.5 is not a whole number: the plug-in reads 86 as the control id and .5 as the first colour number, so every colour group after it is shifted by one number.
The file ends inside a colour group: its last group has 1 of the four numbers r, g, b, scale, so the plug-in drops it.
Ignored, from line 3, column 9 on: 1.5
)"},
    {"control id above the range", BYTES("2147483648 255 0 0 1.5"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 2147483647
    before read colors

Reading stopped at line 1, column 1, at "2147483648".
The control id is outside the range -2147483648 to 2147483647.
The plug-in uses control 2147483647 and reads no colours: the whole file is ignored.
Ignored, from line 1, column 1 on: 2147483648 255 0 0 1.5
)"},
    {"control id below the range", BYTES("-2147483649\n255 0 0 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke -2147483648
    before read colors

Reading stopped at line 1, column 1, at "-2147483649".
The control id is outside the range -2147483648 to 2147483647.
The plug-in uses control -2147483648 and reads no colours: the whole file is ignored.
Ignored, from line 1, column 1 on: -2147483649 255 0 0 1.5
)"},
    {"seven numbers: the last three dropped", BYTES("86 1 2 3 4 5 6 7\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
The file ends inside a colour group: its last group has 3 of the four numbers r, g, b, scale, so the plug-in drops it.
Ignored, from line 1, column 12 on: 5 6 7
)"},
    {"a word among the colours", BYTES("86\n1 2 3 4\n5 red 7 8\n9 10 11 12\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
Reading stopped at line 3, column 3, at "red".
This is a word, but the file holds only numbers: no names, keys or comments.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 3, column 1 on: 5 red 7 8 9 10 11 12
)"},
    {"a float too large", BYTES("86\n1 2 3 4\n1e39 0 0 1\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
Reading stopped at line 3, column 1, at "1e39".
The number is too large: colours and scales must lie between about -3.4e38 and 3.4e38.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 3, column 1 on: 1e39 0 0 1
)"},
    {"last group without a line break", BYTES("86\n1 2 3 4"), wholeFileUsed,
     R"(Plumewake.ini: the plug-in uses the whole file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
)"},
    {"trailing blank lines", BYTES("86\n1 2 3 4\n\n\n  \n"), wholeFileUsed,
     R"(Plumewake.ini: the plug-in uses the whole file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
)"},
    {"-10, 1000 and a scale of 0 kept", BYTES("86\n-10 1000 255 0\n"), wholeFileUsed,
     R"(Plumewake.ini: the plug-in uses the whole file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:-10.000 g:1000.000 b:255.000 scale:0.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
)"},
    {"control id alone", BYTES("86"), wholeFileUsed,
     R"(Plumewake.ini: the plug-in uses the whole file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
)"},
    {"a key in place of the control id", BYTES("toggle=86\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 0
    before read colors

Reading stopped at line 1, column 1, at "toggle=86".
This looks like a key, but the file has no keys: only numbers, in a fixed order.
The plug-in uses control 0 and reads no colours: the whole file is ignored.
Ignored, from line 1, column 1 on: toggle=86
)"},
    {"a comment after the control id", BYTES("86 # red smoke\n255 0 0 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
Reading stopped at line 1, column 4, at "#".
This looks like a comment, but the file cannot hold comments: only numbers.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 1, column 4 on: # red smoke 255 0 0 1.5
)"},
    {"an exponent on the control id", BYTES("86e1 255 0 0 1.5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
Reading stopped at line 1, column 3, at "e1".
The control id must be a whole number: the plug-in reads "86" as the control id and then cannot read "e1" as a colour number.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 1, column 3 on: e1 255 0 0 1.5
)"},
    {"a sign without digits", BYTES("86\n1 2 -x 4\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
Reading stopped at line 2, column 5, at "-x".
This is not a complete number.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 2, column 1 on: 1 2 -x 4
)"},
    {"two numbers run together among the colours", BYTES("86 1 2 3.5.5 4 5\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.500 scale:0.500

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
At line 1, column 11, ".5" follows "3.5" with no space between: the plug-in reads them as two numbers.
The file ends inside a colour group: its last group has 2 of the four numbers r, g, b, scale, so the plug-in drops it.
Ignored, from line 1, column 14 on: 4 5
)"},
    {"a NUL byte", BYTES("86 1 2 3 4 5\x00" "6 7 8"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
Reading stopped at line 1, column 13, at "<00>6".
A number cannot begin with this character; it begins with a digit, a sign or a decimal point.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 1, column 12 on: 5<00>6 7 8
)"},
    {"a letter run on to a colour number", BYTES("86\n1 2 3 4\n5 6 7.5x 8\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors
    color r:1.000 g:2.000 b:3.000 scale:4.000

Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on one exhaust bone.
Reading stopped at line 3, column 8, at "x".
This is a word, but the file holds only numbers: no names, keys or comments. It follows "7.5" with no space between.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 3, column 1 on: 5 6 7.5x 8
)"},
    {"a word before many groups: the first twelve items shown", BYTES("86 red 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4\n"), partIgnored,
     R"(Plumewake.ini: the plug-in ignores part of this file.

Plumewake.log will begin with these lines:
    control toggle smoke 86
    before read colors

Control 86 toggles the smoke, but there is no colour group, so a press starts no smoke.
Reading stopped at line 1, column 4, at "red".
This is a word, but the file holds only numbers: no names, keys or comments.
Reading stops there for good: the plug-in drops the colour group this stands in and ignores the rest of the file, later valid groups included.
Ignored, from line 1, column 4 on: red 1 2 3 4 1 2 3 4 1 2 3 ... (17 items in all)
)"},
};

TEST_F(Check, ExplainsEveryKindOfFile) {
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        placeFile(row.content, row.size);
        std::ostringstream report;
        EXPECT_EQ(checkSettingsFile("Plumewake.ini", report), row.status);
        EXPECT_EQ(report.str(), row.report);
    }
}

// The log lines that the report shows are the ones the plug-in writes, for every file the
// reader's own tests use.
TEST_F(Check, ShowsThePlugInsLogLines) {
    for (const SettingsCase& row : settingsCases()) {
        SCOPED_TRACE(row.what);
        placeFile(row.content, row.size);
        std::ostringstream report;
        checkSettingsFile("Plumewake.ini", report);
        std::string lines = "Plumewake.log will begin with these lines:\n    control toggle smoke " +
                            std::to_string(row.control) + "\n    before read colors\n";
        for (const std::string& line : row.colorLines) {
            lines += "    " + line + "\n";
        }
        EXPECT_NE(report.str().find(lines + "\n"), std::string::npos) << report.str();
    }
}

TEST_F(Check, NeverWritesTheFileNorTheLog) {
    const std::string bytes = "86\n255 0 0 1.5\nnot a number\n";
    placeFile(bytes.data(), bytes.size());
    const fs::file_time_type written = fs::last_write_time("Plumewake.ini");
    std::ostringstream report;
    EXPECT_EQ(checkSettingsFile("Plumewake.ini", report), partIgnored);
    EXPECT_EQ(readBytes("Plumewake.ini"), bytes);
    EXPECT_EQ(fs::last_write_time("Plumewake.ini"), written);
    EXPECT_FALSE(fs::exists("Plumewake.log"));
}

// One process checks many files, as the tests do: nothing from one file leaks into the next.
TEST_F(Check, StartsEachFileFromTheLoadTimeState) {
    placeFile(BYTES("86\n1 2 3 4\n"));
    std::ostringstream first;
    checkSettingsFile("Plumewake.ini", first);
    placeFile(BYTES("7\n5 6 7 8\n"));
    std::ostringstream second;
    EXPECT_EQ(checkSettingsFile("Plumewake.ini", second), wholeFileUsed);
    EXPECT_NE(second.str().find("    control toggle smoke 7\n    before read colors\n"
                                "    color r:5.000 g:6.000 b:7.000 scale:8.000\n\n"),
              std::string::npos)
        << second.str();
}

} // namespace
