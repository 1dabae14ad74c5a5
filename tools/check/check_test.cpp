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
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "test-support/files.h"
#include "test-support/reset_state.h"
#include "test-support/settings_cases.h"
#include "tools/check/check.h"
#include "tools/check/command.h"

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
    std::ifstream plugIns(checked);
    readSettingsFrom(plugIns);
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
    const CaseFile row = readCase(GetParam());
    if (row.get("runtime") == "windows") {
        GTEST_SKIP() << "holds on the Windows runtime only: checked under Wine";
    }
    const Outcome outcome = runCase(row);
    if (std::getenv("PLUMEWAKE_UPDATE_CASES")) {
        writeCase(row, outcome);
        return;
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
TEST_F(Check, ShowsThePlugInsLogLines) {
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
