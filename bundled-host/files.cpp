/*
 * Sets up the files of a run and judges what the run leaves behind. prepareWorkDir belongs before
 * the run, so that a log from an earlier one is not taken for this one's. Afterwards
 * checkExpectations compares the transcript and the log as whole texts with the files beside the
 * scenario, and printLog shows the log. Both split texts with splitLines, which keeps line ends,
 * so that a wrong one can be seen and reported.
 */
#include "bundled-host/files.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bundled-host/run_error.h"

namespace fs = std::filesystem;

namespace {

// Each piece keeps its line feed, so the pieces joined give the text back. "a\r\nb" yields "a\r\n"
// and "b"; an empty text yields nothing, and a final line feed adds no empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start + 1));
    }
    if (start < text.size()) {
        result.push_back(text.substr(start));
    }
    return result;
}

// A line with its carriage return and line feed spelled out, so a wrong line end shows.
std::string visible(const std::string& line) {
    std::string shown;
    for (char c : line) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

// Whole-output comparison that names the first line that differs, with a few lines around it.
bool sameText(const char* what, const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return true;
    }
    std::vector<std::string> want = splitLines(expected);
    std::vector<std::string> got = splitLines(actual);
    std::size_t first = 0;
    // When one text is only the beginning of the other, this stops at the shorter one's length,
    // and show marks that place as "(end)".
    while (first < want.size() && first < got.size() && want[first] == got[first]) {
        ++first;
    }
    constexpr std::size_t around = 3;
    const std::size_t from = first > around ? first - around : 0;
    auto show = [&](const char* side, const std::vector<std::string>& lines) {
        std::fprintf(stderr, "  %s:\n", side);
        for (std::size_t i = from; i <= first + around && i < lines.size(); ++i) {
            std::fprintf(stderr, "    %zu%s%s\n", i + 1, i == first ? " > " : "   ", visible(lines[i]).c_str());
        }
        if (first >= lines.size()) {
            std::fprintf(stderr, "    %zu > (end)\n", first + 1);
        }
    };
    std::fprintf(stderr, "%s differs at line %zu:\n", what, first + 1);
    show("expected", want);
    show("actual", got);
    return false;
}

} // namespace

void prepareWorkDir(const fs::path& dir, const Scenario& scenario) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir)) {
        throw RunError{"cannot create the working directory " + dir.string()};
    }
    const std::pair<const char*, const std::optional<std::string>*> files[] = {
        {"Plumewake.ini", &scenario.settings}, {"Plumewake.log", &scenario.staleLog}};
    for (const auto& [name, content] : files) {
        // Removal is tried whether or not the scenario gives the file. An empty string still
        // counts as given and is written; only an absent value leaves the file out.
        fs::remove(dir / name, error);
        if (content->has_value() && !writeBytes(dir / name, **content)) {
            throw RunError{std::string("cannot write ") + name + " in " + dir.string()};
        }
    }
}

bool checkExpectations(const fs::path& scenario, const std::string& transcript, const fs::path& logFile) {
    fs::path expectedTranscript = fs::path(scenario).replace_extension(".transcript");
    fs::path expectedLog = fs::path(scenario).replace_extension(".log");
    std::string want;
    bool ok = true;
    if (!readBytes(expectedTranscript, want)) {
        std::fprintf(stderr, "cannot read %s\n", expectedTranscript.string().c_str());
        ok = false;
    } else {
        ok = sameText("transcript", want, transcript) && ok;
    }
    std::string log;
    bool logExists = readBytes(logFile, log);
    if (readBytes(expectedLog, want)) {
        if (!logExists) {
            std::fprintf(stderr, "Plumewake.log was expected but not written\n");
            ok = false;
        } else {
            // sameText stands before ok in the condition so that differences in the log are
            // printed even when the transcript has already failed.
            ok = sameText("Plumewake.log", want, log) && ok;
        }
    } else if (logExists) {
        std::fprintf(stderr, "Plumewake.log was written, but %s does not exist\n",
                     expectedLog.string().c_str());
        ok = false;
    }
    return ok;
}

void printLog(const fs::path& logFile) {
    std::string log;
    if (!readBytes(logFile, log)) {
        std::printf("== Plumewake.log: none\n");
        return;
    }
    std::printf("== Plumewake.log (%zu bytes)\n", log.size());
    for (std::string line : splitLines(log)) {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            // The pair is cut off because printf adds a line end of its own. A line "abc" ended by
            // a line feed alone prints as abc, a spelled-out \n and the note.
            line.resize(line.size() - 2);
        } else {
            line = visible(line) + "   <- no CRLF line end";
        }
        std::printf("%s\n", line.c_str());
    }
}
