// Repairs from the shared table in tools/check/repairs, which the colour page's tests run too, and
// plumewake-check --repair on files in a folder: what it writes, what it keeps and when it asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support-base/files.h"
#include "support-base/log_lines.h"
#include "test-support/read_whole.h"
#include "tools/check/command.h"
#include "tools/check/reading.h"
#include "tools/check/repair.h"

namespace fs = std::filesystem;

namespace {

const fs::path repairsFolder = PLUMEWAKE_CHECK_REPAIRS;

std::string changesText(const Repair& repair) {
    std::string text;
    for (const std::string& change : repair.changes) {
        text += change + "\n";
    }
    return text + (repair.written ? "" : repair.refusal + "\n");
}

// Files far beyond what a player writes: a Ctrl-Z before each of 100,000 numbers, and a comment of
// a megabyte. Each Ctrl-Z once found its place and looked for numbers after it from the start of
// the file, which would not finish these; a long comment is shown by its first bytes and length.
TEST(Repair, HostileFilesStayLinearAndShort) {
    std::string ctrlZs = "86";
    for (int i = 0; i < 25000; ++i) {
        ctrlZs += "\x1A 1\x1A 2\x1A 3\x1A 4";
    }
    const Repair many = repairSettings(ctrlZs);
    EXPECT_TRUE(many.written) << many.refusal;
    ASSERT_EQ(many.changes.size(), 100000u);
    EXPECT_EQ(many.changes.back(), "line 1, column 200001: removed a Ctrl-Z byte, which Windows takes as the end "
                                   "of the file, so that the numbers after it are read");

    const Repair comment = repairSettings("86 1 2 3 4 ;" + std::string(1000000, 'x') + "\n");
    ASSERT_TRUE(comment.written) << comment.refusal;
    ASSERT_EQ(comment.changes.size(), 1u);
    EXPECT_EQ(comment.changes[0], "line 1, column 12: removed the comment \";" + std::string(shownBytes - 1, 'x') +
                                      "\"... (1000001 bytes in all)");
}

// The invariant on hand-made records: each way a number can be lost or changed is caught, and
// the listed value-keeping rewrites pass.
TEST(Repair, LostNumberCatchesEveryLoss) {
    using K = KeptNumber;
    struct Case {
        const char* what;
        std::string text;
        std::vector<KeptNumber> kept;
        std::string repaired;
        std::string lost; // empty: every number kept
    };
    const Case cases[] = {
        {"kept as written", "86 1.5", {{0, 2, K::asWritten, {"86"}}, {3, 6, K::asWritten, {"1.5"}}}, "86\n1.5", ""},
        {"each listed rewrite", "0x56 #FF0000 1,5 86.0 \xE2\x80\x93" "10 \xEF\xBC\x98\xEF\xBC\x96",
         {{0, 4, K::hexNumber, {"86"}},
          {5, 12, K::hexColor, {"255", "0", "0"}},
          {13, 16, K::decimalComma, {"1.5"}},
          {17, 21, K::wholeControl, {"86"}},
          {22, 27, K::dashedMinus, {"-10"}},
          {28, 34, K::asWritten, {"86"}}},
         "86 255 0 0 1.5 86 -10 86", ""},
        {"a comment dropped", "86\n#1 255", {{0, 2, K::asWritten, {"86"}}}, "86\n",
         "line 2, column 1: \"#1\" holds a number you wrote, and a repair would remove it."},
        {"a digit after the last kept", "86 x7", {{0, 2, K::asWritten, {"86"}}}, "86",
         "line 1, column 4: \"x7\" holds a number you wrote, and a repair would remove it."},
        {"a value changed", "0x56", {{0, 4, K::hexNumber, {"56"}}}, "56",
         "line 1, column 1: a repair would write \"0x56\" as \"56\", which is not the number you wrote."},
        {"a rule that does not apply", "86.5", {{0, 4, K::wholeControl, {"86"}}}, "86",
         "line 1, column 1: a repair would write \"86.5\" as \"86\", which is not the number you wrote."},
        {"a word kept as a number", "red", {{0, 3, K::asWritten, {"red"}}}, "red",
         "line 1, column 1: a repair would write \"red\" as \"red\", which is not the number you wrote."},
        {"the repaired file out of order", "1 2", {{0, 1, K::asWritten, {"1"}}, {2, 3, K::asWritten, {"2"}}}, "2 1",
         "the repaired file would not hold the numbers you wrote, in their order."},
        {"a number added", "1", {{0, 1, K::asWritten, {"1"}}}, "1 0",
         "the repaired file would not hold the numbers you wrote, in their order."},
        {"a record out of order", "1", {{0, 1, K::asWritten, {"1"}}, {0, 1, K::asWritten, {"1"}}}, "1 1",
         "line 1, column 1: the repair lost track of the numbers."},
        {"the player's choice", "86 #1 255", {{0, 2, K::asWritten, {"86"}}, {3, 9, K::playersChoice, {}}}, "86", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(lostNumber(row.text, row.kept, row.repaired), row.lost);
    }
}

// A marked line with numbers is the player's to decide: each answer is written as chosen, and
// only the lines answered leave the doubt.
TEST(Repair, MarkedNumbersAsThePlayerChooses) {
    const std::string marked = "86\r\n#1 255 0 0 1.5\r\n#2 0 0 255 1.5\r\n";
    struct Case {
        std::string bytes;
        RepairChoices choices;
        std::string repaired; // empty: nothing written
    };
    const Case cases[] = {
        {marked, {{2, true}, {3, true}}, "86\r\n255 0 0 1.5\r\n0 0 255 1.5\r\n"},
        {marked, {{2, true}, {3, false}}, "86\r\n255 0 0 1.5\r\n"},
        {marked, {{2, false}, {3, false}}, "86\r\n"},
        {marked, {{2, true}}, ""},
        {"86 // 255 0 0 1.5 // 0 0 255 1.5\r\n", {{1, true}}, "86 255 0 0 1.5 0 0 255 1.5\r\n"},
        {"86\r\n255 0 0 1.5 ; Exhaust #2: 0 0 255 1.5\r\n", {{2, true}}, "86\r\n255 0 0 1.5 0 0 255 1.5\r\n"},
        // Kept, a label whose digits are not its mark's own still holds a number: nothing is written.
        {"86\r\n# colour2 255 0 0 1.5\r\n", {{2, true}}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.bytes + " " + std::to_string(row.choices.size()));
        const Repair repair = repairSettings(row.bytes, row.choices);
        EXPECT_EQ(repair.bytes, row.repaired) << repair.refusal;
        EXPECT_EQ(repair.written, !row.repaired.empty());
        if (repair.written) {
            EXPECT_EQ(lostNumber(repair.text, repair.kept, repair.bytes), "");
        }
    }
}

class RepairTable : public testing::TestWithParam<std::string> {};

// Each row: the repaired bytes (none when nothing may be written) and the changes in words; what
// is written the plug-in's own reader reads whole, every number the repair kept included.
TEST_P(RepairTable, MatchesTheRow) {
    const fs::path row = repairsFolder / GetParam();
    const Repair repair = repairSettings(readBytes(row.string() + ".ini"));
    const fs::path repairedFile = row.string() + ".repaired";
    // The update writes the row from the repair, then holds the repair to everything below as a
    // plain run would, so that it cannot write a row that the next run fails.
    if (std::getenv("PLUMEWAKE_UPDATE_CASES")) {
        writeBytes(row.string() + ".changes", changesText(repair));
        if (repair.written) {
            writeBytes(repairedFile, repair.bytes);
        } else {
            fs::remove(repairedFile);
        }
    }
    EXPECT_EQ(changesText(repair), readBytes(row.string() + ".changes"));
    ASSERT_EQ(repair.written, fs::exists(repairedFile));
    if (!repair.written) {
        EXPECT_EQ(repair.bytes, "");
        EXPECT_NE(repair.refusal, "");
        return;
    }
    EXPECT_EQ(repair.bytes, readBytes(repairedFile));
    EXPECT_TRUE(readWhole(repair.bytes)) << "the repaired file is not read whole, every number in it";
}

INSTANTIATE_TEST_SUITE_P(Rows, RepairTable, testing::ValuesIn(fileNamesIn(repairsFolder, ".ini")),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct Repaired {
    int status;
    std::string out;
};

Repaired repairCommand(const std::vector<std::string>& arguments, bool ownWindow = false, const std::string& answer = "") {
    Console console;
    console.ownWindow = ownWindow;
    std::istringstream answers(answer);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = runChecker(arguments, console, out, errors, answers).status;
    return {status, out.str() + errors.str()};
}

class RepairCommand : public testing::Test {
protected:
    InTemporaryFolder folder{"plumewake-repair"};
    const std::string broken = "\xEF\xBB\xBF" "86\r\n255 0 0 1.5\r\n";
    const std::string fixed = "86\r\n255 0 0 1.5\r\n";
};

// The repairs, the repaired file as the plug-in reads it, then both names; a second repair of a
// file broken again keeps the first backup and takes the next name.
TEST_F(RepairCommand, WritesTheRepairAndKeepsEveryBackup) {
    writeBytes("Plumewake.ini", broken);
    const Repaired first = repairCommand({"--repair"});
    EXPECT_EQ(first.status, wholeFileUsed);
    EXPECT_EQ(first.out,
              "Plumewake.ini: the repairs, in the file's order:\n"
              "- line 1, column 1: removed the byte-order mark, three invisible bytes\n"
              "\n"
              "The repaired file, as the plug-in will read it:\n"
              "\n"
              "Plumewake.ini: the plug-in uses the whole file.\n"
              "\n"
              "Plumewake.log will begin with these lines:\n" +
                  logText::asReportLines(logText::startUp(86, {logText::color(255, 0, 0, 1.5f)})) +
              "\n"
              "The colours on the exhaust bones, in the order a press tries them:\n"
              "    exhaust  red 255, green 0, blue 0, scale 1.5\n"
              "\n"
              "Control 86 toggles the smoke, with 1 colour group, so a press starts smoke on\n"
              "one exhaust bone.\n"
              "\n"
              "Wrote the repaired Plumewake.ini; the original is kept beside it as\n"
              "Plumewake.ini.bak. To undo the repair, delete the repaired Plumewake.ini and\n"
              "rename Plumewake.ini.bak to Plumewake.ini.\n");
    EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
    EXPECT_EQ(readBytes("Plumewake.ini.bak"), broken);

    writeBytes("Plumewake.ini", "; again\n" + fixed);
    writeBytes("Plumewake.ini.bak2", "an older backup");
    const Repaired second = repairCommand({"/repair", "Plumewake.ini"});
    EXPECT_EQ(second.status, wholeFileUsed);
    EXPECT_NE(second.out.find("kept beside it as\nPlumewake.ini.bak3. To undo the repair, delete the repaired Plumewake.ini and\n"
                              "rename Plumewake.ini.bak3 to Plumewake.ini.\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(readBytes("Plumewake.ini.bak"), broken);
    EXPECT_EQ(readBytes("Plumewake.ini.bak2"), "an older backup");
    EXPECT_EQ(readBytes("Plumewake.ini.bak3"), "; again\n" + fixed);
    EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
}

// Started by a double-click it asks, and only a yes writes.
TEST_F(RepairCommand, AsksInAWindowOfItsOwn) {
    writeBytes("Plumewake.ini", broken);
    for (const char* answer : {"", "n\n", "no\n"}) {
        SCOPED_TRACE(answer);
        const Repaired declined = repairCommand({"--repair"}, true, answer);
        EXPECT_EQ(declined.status, partIgnored);
        EXPECT_NE(declined.out.find("Write the repaired Plumewake.ini and keep the original as Plumewake.ini.bak?"),
                  std::string::npos)
            << declined.out;
        EXPECT_NE(declined.out.find("Nothing is written.\n"), std::string::npos) << declined.out;
        EXPECT_EQ(readBytes("Plumewake.ini"), broken);
        EXPECT_FALSE(fs::exists("Plumewake.ini.bak"));
    }
    const Repaired accepted = repairCommand({"--repair"}, true, "y\r\n");
    EXPECT_EQ(accepted.status, wholeFileUsed);
    EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
    EXPECT_EQ(readBytes("Plumewake.ini.bak"), broken);
    EXPECT_NE(accepted.out.find("Press Enter to close this window."), std::string::npos);
}

// A double-click cannot add --repair: after the report on a file a repair would mend, the check
// offers it, and only a yes writes. From a command prompt it never asks.
TEST_F(RepairCommand, OffersTheRepairAfterADoubleClick) {
    writeBytes("Plumewake.ini", broken);
    const Repaired fromPrompt = repairCommand({});
    EXPECT_EQ(fromPrompt.status, partIgnored);
    EXPECT_EQ(fromPrompt.out.find("repaired"), std::string::npos) << fromPrompt.out;

    const Repaired declined = repairCommand({}, true, "\n");
    EXPECT_EQ(declined.out.substr(0, fromPrompt.out.size()), fromPrompt.out);
    EXPECT_NE(declined.out.find("\nThis file can be repaired so that the plug-in reads every number you wrote.\n"
                                "Plumewake.ini: the repairs, in the file's order:\n"),
              std::string::npos)
        << declined.out;
    EXPECT_EQ(readBytes("Plumewake.ini"), broken);

    const Repaired accepted = repairCommand({}, true, "yes\n");
    EXPECT_EQ(accepted.status, wholeFileUsed);
    EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
    EXPECT_EQ(readBytes("Plumewake.ini.bak"), broken);

    // A file no repair can mend gets the report alone.
    writeBytes("Plumewake.ini", "86\n255 0 1.5\n");
    EXPECT_EQ(repairCommand({}, true, "y\n").out, repairCommand({}).out + "\nPress Enter to close this window.\n");
}

// Numbers marked as a note: --repair refuses and names the choice; the double-click asks it for
// each line, then asks to write; no answer leaves the file as it is.
TEST_F(RepairCommand, AsksTheChoiceForMarkedNumbers) {
    const std::string marked = "86\r\n#1 255 0 0 1.5\r\n#2 0 0 255 1.5\r\n";
    writeBytes("Plumewake.ini", marked);
    const Repaired refused = repairCommand({"--repair"});
    EXPECT_EQ(refused.status, partIgnored);
    EXPECT_NE(refused.out.find("Choose: keep\n\"255 0 0 1.5\" on line 2 as colours, or drop line 2 as a note."),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(readBytes("Plumewake.ini"), marked);

    struct Case {
        const char* answers;
        std::string written; // empty: the file is left as it is
    };
    const Case cases[] = {
        {"k\nk\ny\n", "86\r\n255 0 0 1.5\r\n0 0 255 1.5\r\n"},
        {"k\nd\ny\n", "86\r\n255 0 0 1.5\r\n"},
        {"k\nk\n\n", ""},
        {"k\n\n", ""},
        {"", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.answers);
        writeBytes("Plumewake.ini", marked);
        fs::remove("Plumewake.ini.bak");
        const Repaired asked = repairCommand({}, true, row.answers);
        EXPECT_NE(asked.out.find("Line 2 holds numbers marked as a note. Type k and press Enter to keep"),
                  std::string::npos)
            << asked.out;
        EXPECT_EQ(readBytes("Plumewake.ini"), row.written.empty() ? marked : row.written);
        EXPECT_EQ(fs::exists("Plumewake.ini.bak"), !row.written.empty());
    }
}

// Nothing is written when a repair would lose a number, when there is nothing to repair, or when
// there is no file.
TEST_F(RepairCommand, WritesNothingItCannotStandBy) {
    writeBytes("Plumewake.ini", "86\r\n255 0 1.5\r\n");
    const Repaired losing = repairCommand({"--repair"});
    EXPECT_EQ(losing.status, partIgnored);
    EXPECT_EQ(losing.out, "Plumewake.ini: nothing is written.\n"
                          "the file holds 4 numbers, but the plug-in would use only 1: the control id and\n"
                          "0 colour groups of four, r, g, b, scale. The last 3 numbers, \"255 0 1.5\" from\n"
                          "line 2, column 1 on, make no whole group, so the plug-in would drop them.\n");
    EXPECT_EQ(readBytes("Plumewake.ini"), "86\r\n255 0 1.5\r\n");

    writeBytes("Plumewake.ini", fixed);
    const Repaired whole = repairCommand({"--repair"});
    EXPECT_EQ(whole.status, wholeFileUsed);
    EXPECT_NE(whole.out.find("\nPlumewake.ini: nothing to repair, so nothing is written.\n"), std::string::npos)
        << whole.out;

    fs::remove("Plumewake.ini");
    EXPECT_EQ(repairCommand({"--repair"}).status, unreadable);
    EXPECT_EQ(fileNamesIn(".", ".bak").size(), 0u);
    EXPECT_FALSE(fs::exists("Plumewake.ini"));
}

} // namespace
