// The long soak: plumewake-soak [--frames N] [--seed S]. Prints the figures and every breach with
// the seed that reproduces it; exits 1 on a breach, 2 on a malformed command line.
#include <cstdio>
#include <random>
#include <string>

#include "command-line/command_line.h"
#include "test-support/soak.h"

namespace {

const char usage[] =
    "usage: plumewake-soak [--frames N] [--seed S]\n"
    "  --frames N  frames to play, over as many sessions as they take (default 1000000)\n"
    "  --seed S    the random player's seed, a whole number (default: a random one)\n"
    "  --help      this text\n"
    "Exit status: 0 every check held, 1 a breach, 2 a malformed command line.\n";

} // namespace

int main(int argc, char** argv) {
    unsigned long long frames = 1000000;
    unsigned long long seed = std::random_device()();
    CommandLine line("plumewake-soak", usage);
    line.number("--frames", frames);
    line.number("--seed", seed);
    line.read(argc, argv);
    std::printf("soak: %llu frames, seed %llu\n", frames, seed);
    std::fflush(stdout);
    SoakReport report = runSoak(seed, frames);
    std::fputs(soakSummary(report).c_str(), stdout);
    if (!report.breaches.empty()) {
        std::printf("reproduce with: %s --seed %llu --frames %llu\n", argv[0], seed, report.frames);
        return 1;
    }
    return 0;
}
