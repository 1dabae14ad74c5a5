#include "bundled-host/files.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bundled-host/run_error.h"

namespace fs = std::filesystem;

namespace {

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

// Whole-output comparison that names the first line that differs.
bool sameText(const char* what, const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return true;
    }
    std::vector<std::string> want = splitLines(expected);
    std::vector<std::string> got = splitLines(actual);
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) {
        ++i;
    }
    std::fprintf(stderr, "%s differs at line %zu:\n  expected: %s\n  actual:   %s\n", what, i + 1,
                 i < want.size() ? visible(want[i]).c_str() : "(end)",
                 i < got.size() ? visible(got[i]).c_str() : "(end)");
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
            line.resize(line.size() - 2);
        } else {
            line = visible(line) + "   <- no CRLF line end";
        }
        std::printf("%s\n", line.c_str());
    }
}
