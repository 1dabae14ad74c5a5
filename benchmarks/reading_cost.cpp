// The time and peak memory of one whole read of a settings file, in a process of its own so that
// the peak is this read's alone: the plug-in's start-up read (readSettings, with its log) or the
// checker's report on the same file. benchmarks/report compares the two.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "command-line/command_line.h"
#include "log/log.h"
#include "settings/settings.h"
#include "tools/check/check.h"

namespace {

// Takes the report and keeps nothing, so that only the checker's own memory is measured.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

const char usage[] =
    "usage: plumewake-reading-cost reader|checker FOLDER\n"
    "  reads FOLDER/Plumewake.ini once as the plug-in does at start-up (reader) or as\n"
    "  plumewake-check does (checker); prints the seconds and the peak memory in KiB\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    CommandLine line("plumewake-reading-cost", usage);
    line.operands(words);
    line.read(argc, argv);
    if (words.size() != 2 || (words[0] != "reader" && words[0] != "checker")) {
        line.refuse("give reader or checker, then the folder");
    }
    const bool reader = words[0] == "reader";
    std::filesystem::current_path(words[1]);
    const auto start = std::chrono::steady_clock::now();
    if (reader) {
        openLog();
        readSettings();
        logStream.close();
    } else {
        Discard nothing;
        std::ostream report(&nothing);
        checkSettingsFile("Plumewake.ini", report);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f\t%ld\n", took.count(), usage.ru_maxrss);
    return 0;
}
