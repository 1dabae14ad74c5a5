// A seeded random player for the native tests: it drives the real script frame by frame through
// presses, vehicles, bones, late assets and refused effects, and checks the controller and the
// host's ledger of live effects after every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoakReport {
    std::uint64_t seed = 0;
    unsigned long long frames = 0;
    // One session is one load of the plug-in with its own settings and vehicles, up to its unload.
    unsigned long long sessions = 0;
    unsigned long long decisions = 0;
    // Decisions that read a press of the toggle control.
    unsigned long long presses = 0;
    unsigned long long wrongVehicleRemovals = 0;
    // Times the player left a vehicle on foot with the smoke still running on it.
    unsigned long long walkedAway = 0;
    unsigned long long effectsStarted = 0;
    unsigned long long effectsRemoved = 0;
    // Effects the host was still running when a session unloaded the plug-in.
    unsigned long long liveAtUnload = 0;
    // Each names the seed, the session and the frame; empty when every check held.
    std::vector<std::string> breaches;
};

// Runs the player for at least `frames` frames (the last session is cut short) and stops early
// after `maxBreaches` breaches. Works in a temporary directory of its own.
SoakReport runSoak(std::uint64_t seed, unsigned long long frames, std::size_t maxBreaches = 10);

// The figures, one per line, and the breaches.
std::string soakSummary(const SoakReport& report);
