// The smoke controller: once per resumption of the script it keeps activeEffects in line with
// the player's vehicle and the toggle control.
#pragma once

#include <cstdint>
#include <vector>

#include "smoke/looped_effect.h"

// The looped effect that each exhaust bone gets. A build may name another (plugin_variant in
// src/CMakeLists.txt); the default build's is this one.
#ifndef PLUMEWAKE_SMOKE_EFFECT
#define PLUMEWAKE_SMOKE_EFFECT "mp_parachute_smoke"
#endif

// Tick count at which the last decision began; 0 at load.
extern std::uint64_t lastUpdateTick;

// The effects of one press, all on one vehicle, in start order. The list owns the records, but
// through plain pointers: at unload only its storage goes, and no record is destroyed then
// (destruction calls natives, which only the running script may do).
extern std::vector<LoopedEffect*> activeEffects;

// The tick step: two natives and a clock reading, and at most one decision in any 200 ms.
void updateSmoke();

// Destroys every record, yielding to the host once after each; the list is empty on return.
void removeAllSmoke();
