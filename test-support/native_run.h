// The plug-in run natively in the scripted world, without GoogleTest: what the tests' fixture, the
// native soak and the demo share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/platform.h"
#include "scripted-world/failing_alloc.h"
#include "scripted-world/script_runner.h"
#include "scripted-world/world.h"
#include "support-base/log_lines.h"

// The module handle the tests loads the plug-in with.
const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(0x7FF612340000);

// Puts every plug-in global back in its load-time state, destroying leftover records with the
// host muted (the real module leaves them to the host at unload).
void resetPluginState();

// The usual world: the character in vehicle 7, whose bones "exhaust" and "exhaust_2" are 3 and 4,
// with the clock at 1000.
void sitInTwoExhaustVehicle();

// The sample settings: control 86, a red and a blue group at scale 1.5.
inline const std::string twoColorSettings = "86\n255 0 0 1.5\n0 0 255 1.5\n";

// Plumewake.log after the start-up on twoColorSettings.
inline const std::vector<std::string> twoColorStartLog =
    logText::startUp(86, {logText::color(255, 0, 0, 1.5f), logText::color(0, 0, 255, 1.5f)});

// The log lines of a press that starts twoColorSettings' smoke on both bones of the
// two-exhaust vehicle (sitInTwoExhaustVehicle), with the particle asset loaded.
inline const std::vector<std::string> twoExhaustPressLog = {
    logText::pressed,        logText::checkBoneFor(0), logText::checkBoneIndex(3), logText::started,
    logText::colored,        logText::checkBoneFor(1), logText::checkBoneIndex(4), logText::started,
    logText::colored,
};

// The lines of `first`, then those of `then`.
std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& then);

// Plumewake.log split at "\n"; each entry is one line's text.
std::vector<std::string> logLines();

// The transcript from event `from` on.
std::vector<std::string> transcriptFrom(std::size_t from);

// The bone names the host was asked for, in order.
std::vector<std::string> boneLookups();
