// The native tests: a fixture that gives each test a fresh working directory, a fresh
// host world and the plug-in's globals in their load-time state, and drives the real script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scripted-world/failing_alloc.h"
#include "host/platform.h"
#include "scripted-world/script_runner.h"
#include "scripted-world/world.h"

// The module handle the tests loads the plug-in with.
const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(0x7FF612340000);

// Puts every plug-in global back in its load-time state, destroying leftover records with the
// host muted (the real module leaves them to the host at unload).
void resetPluginState();

// Writes a file in the working directory (binary, so the bytes are exactly these).
void writeFile(const std::string& name, const std::string& bytes);
std::string readFile(const std::string& name);
bool fileExists(const std::string& name);

// Plumewake.log split at "\n"; each entry is one line's text.
std::vector<std::string> logLines();

// The transcript from event `from` on.
std::vector<std::string> transcriptFrom(std::size_t from);

class PlugInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // DllMain attach, then the script's first resumption: start-up and the first updateSmoke.
    void loadAndStart();
    // One more resumption of the script.
    void step();
    // Moves the clock past the decision interval, then resumes the script once: it decides.
    void decide(std::uint64_t advance = 201);
    // A decision at which the control is reported just pressed.
    void press();
    // The usual world: the character in vehicle 7, whose bones "exhaust" and "exhaust_2" are 3
    // and 4, with the clock at 1000.
    static void sitInTwoExhaustVehicle();

    std::string workDir;
    std::string previousDir;
};
