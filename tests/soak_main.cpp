// The long soak: plumewake-soak [--frames N] [--seed S]. Prints the figures and every breach with
// the seed that reproduces it; exits 1 on a breach, 2 on a malformed command line.
#include <cstdio>
#include <random>
#include <string>

#include "tests/soak.h"

namespace {

const char usage[] =
    "usage: plumewake-soak [--frames N] [--seed S]\n"
    "  --frames N  frames to play, over as many sessions as they take (default 1000000)\n"
    "  --seed S    the random player's seed, a whole number (default: a random one)\n"
    "  --help      this text\n"
    "Exit status: 0 every check held, 1 a breach, 2 a malformed command line.\n";

// Returns the exit status so that main can report the mistake and leave in one statement.
int badCommandLine(const std::string& what) {
    std::fprintf(stderr, "plumewake-soak: %s\n%s", what.c_str(), usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long long frames = 1000000;
    unsigned long long seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Arguments are handled from left to right, so help is printed only if no malformed
        // argument comes before it.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg != "--frames" && arg != "--seed") {
            return badCommandLine("unknown argument " + arg);
        }
        if (i + 1 == argc) {
            return badCommandLine(arg + " needs a value");
        }
        std::string text = argv[++i];
        // The conditional names the variable itself because both have the same type; with two
        // types it would yield a temporary. A repeated option overwrites the earlier value.
        if (!readWholeNumber(text, arg == "--frames" ? frames : seed)) {
            return badCommandLine(arg + " takes a whole number in decimal digits, not '" + text + "'");
        }
    }
    std::printf("soak: %llu frames, seed %llu\n", frames, seed);
    // Flushed so that the seed is already out if the run crashes.
    std::fflush(stdout);
    SoakReport report = runSoak(seed, frames);
    std::fputs(soakSummary(report).c_str(), stdout);
    if (!report.breaches.empty()) {
        // Gives the frames actually played, which may be fewer than asked for when the breach
        // budget ended the run.
        std::printf("reproduce with: %s --seed %llu --frames %llu\n", argv[0], seed, report.frames);
        return 1;
    }
    return 0;
}
