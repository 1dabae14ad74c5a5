// Feeds arbitrary bytes to the settings checker as the content of Plumewake.ini and checks its
// report: besides no crash, leak or sanitizer report, the report must agree with the plug-in's
// own reader on what is used, and its status, stop and explanation with one another.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/input_folder.h"
#include "host/load_state.h"
#include "settings/settings.h"
#include "test-support/read_whole.h"
#include "test-support/settings_cases.h"
#include "tools/check/check.h"
#include "tools/check/reading.h"
#include "tools/check/repair.h"

namespace {

void fail(const char* what, const std::string& report) {
    std::fprintf(stderr, "checker invariant broken: %s\n--- report ---\n%s", what, report.c_str());
    leaveInputFolder();
    std::abort();
}

// A report lists this many groups at most, in its log lines and its colours.
const std::size_t groupsListed = 100;

// The log lines the report must show, indented: those that the reader's own outcome calls for,
// up to the last listed group's; and how many more there are, a sentence that may be wrapped.
std::string expectedLog(std::string& more) {
    std::string log = "\n";
    const std::vector<std::string> lines = logLinesOfGlobals();
    const std::size_t shown = std::min(lines.size(), 2 + groupsListed);
    for (std::size_t i = 0; i < shown; ++i) {
        log += "    " + lines[i] + "\n";
    }
    more = lines.size() > shown
               ? "(and " + std::to_string(lines.size() - shown) + " more, one for each colour group not listed below)"
               : "";
    return log + (more.empty() ? "\n" : "");
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

void checkReport(const std::string& report, const CheckResult& result, const ReportForm& form,
                 std::size_t lines) {
    std::string oneLine = report;
    for (char& c : oneLine) {
        c = c == '\n' ? ' ' : c;
    }
    const bool whole = oneLine.rfind("Plumewake.ini: the plug-in uses the whole file. ", 0) == 0;
    if (result.status == unreadable) {
        fail("the checker could not follow the plug-in's reading", report);
    }
    if ((result.status == wholeFileUsed) != whole || whole != (result.stop.place == ReadingStop::none)) {
        fail("status, first line and stop disagree", report);
    }
    std::string more;
    const std::string log = expectedLog(more);
    if (report.find(log) == std::string::npos || oneLine.find(more) == std::string::npos) {
        fail("the log lines are not those of the plug-in's own reader", report + "--- expected ---\n" + log + more);
    }
    if (count(report, "\n    exhaust") != std::min(smokeColors.size(), groupsListed)) {
        fail("not one colour line per stored group, up to the hundredth", report);
    }
    if (result.stop.place != ReadingStop::none &&
        (result.stop.why.empty() || oneLine.find(result.stop.why) == std::string::npos)) {
        fail("the stop's explanation is not in the report", report + "--- why ---\n" + result.stop.why + "\n");
    }
    if (result.stop.place == ReadingStop::atText) {
        const std::string at = "Reading stopped at line " + std::to_string(result.stop.line) + ", column " +
                               std::to_string(result.stop.column) + ",";
        if (result.stop.line < 1 || result.stop.line > lines || result.stop.column < 1 ||
            oneLine.find(at) == std::string::npos) {
            fail("the stop's line and column are not in the file or not in the report", report);
        }
    }
    std::istringstream text(report);
    for (std::string line; std::getline(text, line);) {
        // Only a line without a space to break at after its indent may be longer than the width
        // allows; the log's lines stay whole, and a line with a colour block is measured by its
        // columns in the block's test of the command line.
        const bool logLine = line.rfind("    co", 0) == 0 || line.rfind("    before", 0) == 0;
        const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
        if (!logLine && line.find('\x1b') == std::string::npos && line.size() > form.width - 1 &&
            line.find(' ', start) != std::string::npos) {
            fail("a line longer than the width", report);
        }
    }
    if ((report.find('\x1b') != std::string::npos) != (form.swatches && !smokeColors.empty())) {
        fail("escape codes without swatches, or swatches without them", report);
    }
}

// A repair writes a file the plug-in reads whole, holding every number the player wrote (or lost
// only by a listed rule that keeps its value), or nothing and why; so does each answer to the
// choice it offers.
void checkRepair(const std::string& bytes, const RepairChoices& choices = {}) {
    const Repair repair = repairSettings(bytes, choices);
    if (!repair.written) {
        if (repair.refusal.empty() || !repair.bytes.empty()) {
            fail("a repair that writes nothing without saying why", repair.refusal);
        }
        if (choices.empty() && !repair.asked.empty()) {
            for (bool keep : {true, false}) {
                RepairChoices answers;
                for (const MarkedNumbers& marked : repair.asked) {
                    answers[marked.line] = keep;
                }
                checkRepair(bytes, answers);
            }
        }
        return;
    }
    const std::string lost = lostNumber(repair.text, repair.kept, repair.bytes);
    if (!lost.empty()) {
        fail("a repaired file without a number the player wrote", lost + "\n--- repaired ---\n" + repair.bytes);
    }
    if (!repair.refusal.empty() || !readWhole(repair.bytes)) {
        fail("a repaired file that the plug-in does not read whole", repair.bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeInputFolder("plumewake-check-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterInputFolderWith(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The form varies with the input, so that both forms and many widths are covered.
    ReportForm form;
    form.width = 40 + size % 80;
    form.swatches = size % 2 == 1;
    std::ostringstream report;
    const CheckResult result = checkSettingsFile("Plumewake.ini", report, form);

    // The plug-in's reader on its own, from the load-time state, the log closed.
    resetLogAndSettings();
    std::ifstream file("Plumewake.ini");
    readSettingsFrom(file);
    std::size_t lines = 1;
    for (char c : bytes) {
        lines += c == '\n';
    }
    checkReport(report.str(), result, form, lines);
    checkRepair(bytes);
    leaveInputFolder();
    return 0;
}
