// A script-hook library that does nothing: every native returns at once with one fixed answer, the
// clock returns a number, waits return. Linked in place of the scripted world, so that a benchmark
// counts the plug-in's own work and not the host's.
#pragma once

#include <cstdint>

// What every native answers. With one value for all of them the plug-in sees a consistent world:
//   1: character 1 in vehicle 1, the control pressed, every bone present (index 1), the asset
//      loaded, effect handle 1;
//   2: character 2 in vehicle 2, the control not pressed (only exactly 1 counts);
//   0: on foot.
extern std::uint64_t nullAnswer;

// The tick count: each reading first adds nullClockStep, so a step over 200 makes every call a
// decision, and a step of 0 keeps the clock still.
extern std::uint64_t nullClock;
extern std::uint64_t nullClockStep;
