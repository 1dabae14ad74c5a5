// Plays a scenario's timeline against the plug-in: loads it with LoadLibrary, runs its script
// frame by frame, unloads it with FreeLibrary, and keeps the transcript of what the host saw.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bundled-host/scenario.h"

// LoadLibrary, as the game loads a plug-in; a failure throws a RunError that says in words
// what the system's error means.
HMODULE loadPlugin(const std::filesystem::path& path);

// FreeLibrary: from its start the host takes no calls, and whatever the plug-in still asks shows
// as a breach. Throws a RunError when the module is still there afterwards.
void unloadPlugin(HMODULE module, const std::filesystem::path& path);

// What a LoadLibrary error means for this plug-in, with its number.
std::string loadFailure(const std::filesystem::path& path, DWORD error);

class ScenarioPlayer {
public:
    ScenarioPlayer(const Scenario& scenario, const std::filesystem::path& pluginPath);

    // The transcript so far, one line each, without line ends.
    std::vector<std::string> lines;

    // Plays every step, then unloads a plug-in still loaded; throws a RunError when a step fails.
    void play();

    // Events since the last step, one line each; the plug-in's own module handle reads "plugin".
    void collect();

    bool breached() const;

private:
    void run(const Step& step);
    void frame();
    void load();
    void unload();

    const Scenario& scenario_;
    std::filesystem::path pluginPath_;
    HMODULE plugin_ = nullptr;
    // Still known after unload, to name the handle in the unregistration.
    HMODULE loadedModule_ = nullptr;
    std::size_t shown_ = 0;
    std::size_t breachesShown_ = 0;
    std::int32_t pressAnswer_ = 0;
    std::uint64_t framesRun_ = 0;
};
