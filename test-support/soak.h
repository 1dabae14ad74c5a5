// The seeded random player of scripted-world/random_player.h in the native tests: it drives the
// real script frame by frame and checks, besides what the host saw, the controller's own list and
// clock against the player's model after every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scripted-world/random_player.h"

// Runs the player for at least `frames` frames (the last session is cut short) and stops early
// after `maxBreaches` breaches. Works in a temporary directory of its own.
SoakReport runSoak(std::uint64_t seed, unsigned long long frames, std::size_t maxBreaches = 10);
