// Long runs of the real plug-in in one host process: the seeded random player of the native soak
// over many sessions, and reload cycles, each with the memory the process holds. Both print their
// figures and return the exit status: 0 when every check held, 1 on a breach or unexplained growth.
#pragma once

#include <cstdint>
#include <filesystem>

struct LongRun {
    std::filesystem::path plugin;
    // The game's working directory: Plumewake.ini and Plumewake.log of each session.
    std::filesystem::path workDir;
    std::uint64_t seed = 0;
};

// Sessions of the random player until `frames` frames are played.
int playSoak(const LongRun& run, unsigned long long frames);

// `cycles` loads, each playing until it can unload idle, with smoke on or with a removal
// suspended (in turn), then unloading.
int playReloads(const LongRun& run, unsigned long long cycles);
