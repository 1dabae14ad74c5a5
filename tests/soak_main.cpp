// The long soak: plumewake-soak [--frames N] [--seed S]. Prints the figures and every breach with
// the seed that reproduces it; exits 1 on a breach.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/soak.h"

int main(int argc, char** argv) {
    unsigned long long frames = 1000000;
    std::uint64_t seed = std::random_device()();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    std::printf("soak: %llu frames, seed %llu\n", frames, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    SoakReport report = runSoak(seed, frames);
    std::fputs(soakSummary(report).c_str(), stdout);
    if (!report.breaches.empty()) {
        std::printf("reproduce with: %s --seed %llu --frames %llu\n", argv[0],
                    static_cast<unsigned long long>(seed), report.frames);
        return 1;
    }
    return 0;
}
