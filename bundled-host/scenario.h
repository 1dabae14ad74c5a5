// Scenarios: small hand-written text files that set up the host world and play a timeline
// against a plug-in. Reading one is platform-neutral; playing it is the runner's business.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "scripted-world/world.h"

enum class StepKind { Load, Unload, Frame, Wait, Press, Hold, Release, Enter, Leave, Thread, Asset, Effects };

struct Step {
    StepKind kind = StepKind::Frame;
    // Line in the scenario file, and the command as written there (without its comment).
    int line = 0;
    std::string text;
    // Frames to run, milliseconds to wait, the value a press reports, or the vehicle to enter.
    std::int64_t value = 0;
    // Asset answers or effect handles, for the world changes that take a list.
    std::vector<std::int32_t> values;
};

struct Scenario {
    // Contents of Plumewake.ini and of a log left by an earlier run; none = no such file.
    std::optional<std::string> settings;
    std::optional<std::string> staleLog;
    // The real GetTickCount64 with real sleeps, instead of the host's exact clock.
    bool realClock = false;
    // The world before the first step.
    HostWorld world;
    std::vector<Step> steps;
};

// Reads a whole scenario; NAME is how its messages call the file. A malformed one throws a
// RunError with the bad-input status, where "NAME:LINE".
Scenario readScenario(std::istream& input, const std::string& name);

// Applies a step's world change (asset answers, effect handles) to the world.
void applyWorldStep(const Step& step, HostWorld& target);
