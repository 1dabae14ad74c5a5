// The settings checker over every kind of file a player may write: what it reports and its exit
// status, compared whole, from the table of cases in tools/check/cases that the colour page's
// tests read too.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "host/load_state.h"
#include "settings/settings.h"
#include "support-base/files.h"
#include "test-support/settings_cases.h"
#include "tools/check/check.h"
#include "tools/check/command.h"
#include "tools/check/reading.h"

namespace fs = std::filesystem;

namespace {

// Each test in a fresh empty folder of its own, which is the current one.
class Check : public testing::Test {
    InTemporaryFolder folder{"plumewake-check"};
};

// One case of tools/check/cases: NAME.ini and NAME.expected (the format is in the folder's README.md).
struct CaseFile {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // in file order, before "report:"
    std::string report;

    std::string get(const std::string& key) const {
        for (const auto& [k, value] : keys) {
            if (k == key) {
                return value;
            }
        }
        return {};
    }
    std::vector<std::string> all(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [k, value] : keys) {
            if (k == key) {
                values.push_back(value);
            }
        }
        return values;
    }
};

const fs::path casesFolder = PLUMEWAKE_CHECK_CASES;

CaseFile readCase(const std::string& name) {
    CaseFile row{name, {}, {}};
    std::istringstream text(readBytes(casesFolder / (name + ".expected")));
    for (std::string line; std::getline(text, line);) {
        if (line == "report:") {
            std::ostringstream rest;
            rest << text.rdbuf();
            row.report = rest.str();
            break;
        }
        const std::size_t colon = line.find(": ");
        row.keys.emplace_back(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return row;
}

// The shortest text that reads back as the very same float.
std::string shortest(float value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string groupLine(const SmokeColor& color) {
    return shortest(color.r) + " " + shortest(color.g) + " " + shortest(color.b) + " " + shortest(color.scale);
}

std::string stopLine(const ReadingStop& stop) {
    switch (stop.place) {
    case ReadingStop::atText:
        return std::to_string(stop.line) + " " + std::to_string(stop.column);
    case ReadingStop::atEnd:
        return "end";
    case ReadingStop::none:
        break;
    }
    return "none";
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// What the checker and the plug-in's reader make of a case, in the case file's own form.
struct Outcome {
    CheckResult result;
    std::string report;
    std::int32_t control = 0;
    std::vector<SmokeColor> groups;
};

Outcome runCase(const CaseFile& row) {
    const std::string file = row.get("file");
    const std::string savedAs = row.get("saved-as").empty() ? "Plumewake.ini" : row.get("saved-as");
    if (file == "folder") {
        fs::create_directory(savedAs);
    } else if (file != "missing") {
        fs::copy_file(casesFolder / (row.name + ".ini"), savedAs);
    }
    const std::string checked = row.get("argument").empty() ? "Plumewake.ini" : row.get("argument");
    Outcome outcome;
    // As on the command line, with the output redirected.
    std::ostringstream report;
    std::ostringstream errors;
    const std::vector<std::string> arguments = row.get("argument").empty() ? std::vector<std::string>{}
                                                                            : std::vector<std::string>{checked};
    outcome.result = runChecker(arguments, Console{}, report, errors);
    outcome.report = report.str() + errors.str();

    // The plug-in's reader on its own, on the checked file.
    resetLogAndSettings();
    std::ifstream settingsFile(checked);
    readSettingsFrom(settingsFile);
    outcome.control = toggleControl;
    outcome.groups = smokeColors;
    return outcome;
}

void writeCase(const CaseFile& row, const Outcome& outcome) {
    std::ofstream file(casesFolder / (row.name + ".expected"), std::ios::binary);
    for (const char* key : {"what", "file", "saved-as", "argument", "runtime"}) {
        if (!row.get(key).empty()) {
            file << key << ": " << row.get(key) << "\n";
        }
    }
    file << "status: " << outcome.result.status << "\n" << "control: " << outcome.control << "\n";
    for (const SmokeColor& color : outcome.groups) {
        file << "group: " << groupLine(color) << "\n";
    }
    file << "stop: " << stopLine(outcome.result.stop) << "\n";
    if (!outcome.result.stop.why.empty()) {
        file << "why: " << outcome.result.stop.why << "\n";
    }
    file << "report:\n" << outcome.report;
}

class CaseTable : public Check, public testing::WithParamInterface<std::string> {};

// Every case of the shared table: the whole report and status, where and why reading stopped,
// and the control id and groups that the plug-in's own reader stores, bit for bit.
TEST_P(CaseTable, MatchesTheCaseFile) {
    CaseFile row = readCase(GetParam());
    if (row.get("runtime") == "windows") {
        GTEST_SKIP() << "holds on the Windows runtime only: checked under Wine";
    }
    const Outcome outcome = runCase(row);
    // The update writes the case from the run and reads it back, then holds it to everything below
    // as a plain run would, so that it cannot write a case that the next run fails.
    if (std::getenv("PLUMEWAKE_UPDATE_CASES")) {
        writeCase(row, outcome);
        row = readCase(GetParam());
    }
    EXPECT_EQ(std::to_string(outcome.result.status), row.get("status"));
    EXPECT_EQ(outcome.report, row.report);
    EXPECT_EQ(stopLine(outcome.result.stop), row.get("stop"));
    EXPECT_EQ(outcome.result.stop.why, row.get("why"));
    if (!row.get("why").empty()) {
        EXPECT_NE(oneLine(outcome.report).find(row.get("why")), std::string::npos) << "the report does not give the why";
    }

    EXPECT_EQ(std::to_string(outcome.control), row.get("control"));
    const std::vector<std::string> groups = row.all("group");
    ASSERT_EQ(outcome.groups.size(), groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groupLine(outcome.groups[i]), groups[i]);
        std::istringstream numbers(groups[i]);
        for (float stored : {outcome.groups[i].r, outcome.groups[i].g, outcome.groups[i].b, outcome.groups[i].scale}) {
            std::string number;
            numbers >> number;
            const float parsed = std::strtof(number.c_str(), nullptr);
            EXPECT_EQ(std::memcmp(&parsed, &stored, sizeof stored), 0) << number << " in group " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTable, testing::ValuesIn(fileNamesIn(casesFolder, ".expected")),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The sample case is the sample file that the release package ships, with its CRLF line ends.
TEST(CaseTableSample, IsTheShippedSample) {
    std::string shipped;
    std::istringstream lines(readBytes(PLUMEWAKE_SAMPLE_SETTINGS));
    for (std::string line; std::getline(lines, line);) {
        shipped += line + "\r\n";
    }
    EXPECT_EQ(readBytes(casesFolder / "sample.ini"), shipped);
}

// The log lines that the report shows are the ones the plug-in writes, for every file the
// reader's own tests use.
TEST_F(Check, ShowsThePluginsLogLines) {
    for (const SettingsCase& row : settingsCases()) {
        SCOPED_TRACE(row.what);
        placeSettingsFile(row.content, row.size);
        std::ostringstream report;
        checkSettingsFile("Plumewake.ini", report);
        std::string lines = "Plumewake.log will begin with these lines:\n";
        for (const std::string& line : expectedLogLines(row)) {
            lines += "    " + line + "\n";
        }
        EXPECT_NE(report.str().find(lines + "\n"), std::string::npos) << report.str();
    }
}

TEST_F(Check, NeverWritesTheFileNorTheLog) {
    const std::string bytes = "86\n255 0 0 1.5\nnot a number\n";
    placeSettingsFile(bytes.data(), bytes.size());
    const fs::file_time_type written = fs::last_write_time("Plumewake.ini");
    std::ostringstream report;
    EXPECT_EQ(checkSettingsFile("Plumewake.ini", report).status, partIgnored);
    EXPECT_EQ(readBytes("Plumewake.ini"), bytes);
    EXPECT_EQ(fs::last_write_time("Plumewake.ini"), written);
    EXPECT_FALSE(fs::exists("Plumewake.log"));
}

// Files beside Plumewake.ini that look like it are named, since the player may be editing one of
// them; the backup a repair kept is not.
TEST_F(Check, NamesTheLookalikesBesideTheFile) {
    writeBytes("Plumewake.ini", "86\n255 0 0 1.5\n");
    for (const char* name : {"Plumewake.ini.txt", "Plumewake (1).ini", "Plumewake.ini.bak", "other.ini"}) {
        writeBytes(name, "86\n");
    }
    std::ostringstream report;
    EXPECT_EQ(checkSettingsFile("Plumewake.ini", report).status, wholeFileUsed);
    EXPECT_EQ(report.str().substr(0, report.str().find("\n\nPlumewake.log")),
              "Plumewake.ini: the plug-in uses the whole file.\n"
              "Beside it lies \"Plumewake (1).ini\": the plug-in never reads it.\n"
              "Beside it lies \"Plumewake.ini.txt\": the plug-in never reads it.");
}

// One process checks many files, as the tests do: nothing from one file leaks into the next.
TEST_F(Check, StartsEachFileFromTheLoadTimeState) {
    placeSettingsFile("86\n1 2 3 4\n", 11);
    std::ostringstream first;
    checkSettingsFile("Plumewake.ini", first);
    placeSettingsFile("7\n5 6 7 8\n", 10);
    std::ostringstream second;
    EXPECT_EQ(checkSettingsFile("Plumewake.ini", second).status, wholeFileUsed);
    EXPECT_NE(second.str().find(logText::asReportLines(logText::startUp(7, {logText::color(5, 6, 7, 8)})) + "\n"),
              std::string::npos)
        << second.str();
}

} // namespace

namespace {

std::string checked(const std::vector<std::string>& arguments, int& status) {
    std::ostringstream report;
    std::ostringstream errors;
    Console unwrapped;
    unwrapped.width = std::size_t(1) << 20;
    status = runChecker(arguments, unwrapped, report, errors).status;
    return report.str() + errors.str();
}

bool holdsControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 && c != '\n'; });
}

// A file name can carry terminal commands, such as a clipboard write: every report shows it as
// the file's contents are shown, whether the file is there, missing or unreadable.
TEST_F(Check, EscapesTheFileNameInEveryReport) {
    const std::string name = "Plumewake\x1b]52;c;aGk=\x07.ini.ini";
    const std::string shown = "Plumewake<1B>]52;c;aGk=<07>.ini.ini";
    const auto ignored = [](const std::string&) {};
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {": the plug-in reads only Plumewake.ini, never this file. Named so, it would ignore part of it.",
         [](const std::string& path) { writeBytes(path, "86 x"); }},
        {": cannot be read: No such file or directory.", ignored},
        {": cannot be read: it is a folder, not a file.", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const auto& [headline, make] : cases) {
        SCOPED_TRACE(headline);
        fs::remove_all(name);
        make(name);
        int status = 0;
        const std::string report = checked({name}, status);
        EXPECT_EQ(report.rfind(shown + headline, 0), 0u) << report;
        EXPECT_FALSE(holdsControlBytes(report)) << report;
    }
}

// The player's text as typed: UTF-8 characters as themselves, and as bytes whatever is not one
// or would not show (a C1 control can drive a terminal as an escape does).
TEST(Escaped, ShowsUtf8AsTypedAndTheRestAsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBC\x98\xEF\xBC\x96", "\xEF\xBC\x98\xEF\xBC\x96"},     // full-width 86
        {"\xE2\x80\x93" "10", "\xE2\x80\x93" "10"},                      // en-dash
        {"caf\xC3\xA9 \xF0\x9F\x94\xA5", "caf\xC3\xA9 \xF0\x9F\x94\xA5"},  // two and four bytes
        {"\xE2" "10", "<E2>10"},                                          // a lone lead byte
        {"\xEF\xBC", "<EF><BC>"},                                        // a character cut short
        {"\xC0\xAF", "<C0><AF>"},                                        // an overlong slash
        {"\xE0\x82\xA9", "<E0><82><A9>"},                                 // an overlong copyright sign
        {"\xED\xA0\x80", "<ED><A0><80>"},                                 // a surrogate
        {"\xE9t\xE9", "<E9>t<E9>"},                                      // Latin-1, not UTF-8
        {"\xC2\x9B" "2J", "<C2><9B>2J"},                                 // a C1 control
        {"\xC2\xA0\xE2\x80\x8B\xEF\xBB\xBF", "<C2><A0><E2><80><8B><EF><BB><BF>"}, // unseen
        {"\x1B[2J\x7F", "<1B>[2J<7F>"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(escaped(text), shown);
    }
    // A long text is cut before a character, never inside one.
    const std::string wide = std::string(shownBytes - 1, 'x') + "\xEF\xBC\x98" + "yyy";
    EXPECT_EQ(shortened(wide, 0, wide.size()),
              "\"" + std::string(shownBytes - 1, 'x') + "\"... (" + std::to_string(wide.size()) + " bytes in all)");
}

// A pipe named as the settings file would block an open for ever: it is refused before that.
TEST_F(Check, RefusesAPipeAtOnce) {
    ASSERT_EQ(mkfifo("Plumewake.ini", 0600), 0);
    int status = 0;
    const std::string report = checked({}, status);
    EXPECT_EQ(status, unreadable);
    EXPECT_EQ(report.rfind("Plumewake.ini: cannot be read: it is not a file but a pipe or a device, which the "
                           "plug-in cannot use.\n", 0), 0u) << report;
    EXPECT_NE(report.find("    control toggle smoke 0\n"), std::string::npos) << report;
}

std::string groups(std::size_t count) {
    std::string text = "86\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += std::to_string(i % 256) + " 0 0 1\n";
    }
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Past a hundred groups the report lists the first hundred, in its log lines and its colours,
// and says how many more; --all lists them all.
TEST_F(Check, ListsTheFirstHundredGroupsUnlessAskedForAll) {
    writeBytes("Plumewake.ini", groups(150));
    int status = 0;
    const std::string first = checked({}, status);
    EXPECT_EQ(status, wholeFileUsed);
    EXPECT_EQ(occurrences(first, "\n    color r:"), 100u);
    EXPECT_EQ(occurrences(first, "\n    exhaust"), 100u);
    EXPECT_NE(first.find("    color r:99.000 g:0.000 b:0.000 scale:1.000\n"
                         "(and 50 more, one for each colour group not listed below)\n"),
              std::string::npos) << first;
    EXPECT_NE(first.find("And 50 more colour groups, not listed. A press stops at the first exhaust bone the "
                         "vehicle lacks,"),
              std::string::npos) << first;
    EXPECT_NE(first.find("with 150 colour groups, so a press tries up to 150"), std::string::npos) << first;

    const std::string all = checked({"--all"}, status);
    EXPECT_EQ(status, wholeFileUsed);
    EXPECT_EQ(occurrences(all, "\n    color r:"), 150u);
    EXPECT_EQ(occurrences(all, "\n    exhaust"), 150u);
    EXPECT_EQ(all.find("more"), std::string::npos) << all;
}

// Files far beyond what a player writes, each a report of a few lines: long items are shown by
// their first bytes and their length, and the notes on numbers written together stop at ten.
// The quadratic reading that once found each position from the start would not finish these.
TEST_F(Check, ReportsHugeFilesInAFewLines) {
    std::string runTogether = "86 ";
    for (int i = 0; i < 500000; ++i) {
        runTogether += ".1";
    }
    const std::string longWord = "86 " + std::string(100000, 'x') + " 1 2";
    const struct {
        std::string bytes;
        CheckStatus status;
        std::vector<std::string> parts;
    } cases[] = {
        {runTogether, wholeFileUsed,
         {"At line 1, column 6, \".1\" follows \".1\" with no space between",
          "Numbers follow one another with no space between in 499989 more places, not listed here.\n"}},
        {longWord, partIgnored,
         {"Reading stopped at line 1, column 4, at \"xxxxxxxxxxxxxxxxxxxxxxxx\".",
          "Ignored, from line 1, column 4 on: " + std::string(shownBytes, 'x') + "... (100000 bytes in all) 1 2\n"}},
    };
    for (const auto& [bytes, expected, parts] : cases) {
        writeBytes("Plumewake.ini", bytes);
        int status = 0;
        const std::string report = checked({}, status);
        EXPECT_EQ(status, expected);
        EXPECT_LT(report.size(), 20000u) << report.substr(0, 20000);
        for (const std::string& part : parts) {
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report.substr(0, 8000);
        }
    }
}

// A gibibyte of zero bytes, stored sparse: a report, not an allocation failure.
TEST_F(Check, ReportsAGibibyteFile) {
    writeBytes("Plumewake.ini", "");
    fs::resize_file("Plumewake.ini", std::uintmax_t(1) << 30);
    int status = 0;
    const std::string report = checked({}, status);
    EXPECT_EQ(status, partIgnored);
    std::string zeros;
    for (std::size_t i = 0; i < shownBytes; ++i) {
        zeros += "<00>";
    }
    EXPECT_NE(report.find("Ignored, from line 1, column 1 on: " + zeros + "... (1073741824 bytes in all)\n"),
              std::string::npos) << report;
}

} // namespace
