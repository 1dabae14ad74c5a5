/*
 * Gives each test a world of its own and steps the plug-in's script through it. Set-up moves the
 * process into a new temporary directory, so relative names such as the log's land there, then
 * resets the host and the plug-in's globals. After the module is attached, each resumption lets
 * the script run on, with the clock and controls set beforehand in the shared world object.
 * Tear-down stops the script before the state it uses is destroyed.
 */
#include "tests/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/entry.h"
#include "tests/reset_state.h"
#include "smoke/smoke.h"

void resetPluginState() {
    resetLogAndSettings();
    bool wasUnloaded = world.unloaded;
    // Deleting a record that holds an effect issues natives, which the host records; this count
    // lets the transcript be cut back to its length before the loop.
    std::size_t recorded = hostEvents.size();
    for (LoopedEffect* effect : activeEffects) {
        delete effect;
    }
    hostEvents.resize(recorded);
    world.unloaded = wasUnloaded;
    activeEffects.clear();
    lastUpdateTick = 0;
    blockAllocationsBeforeFailing = 0;
    failingBlockAllocations = 0;
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string readFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool fileExists(const std::string& name) { return std::filesystem::exists(name); }

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::string text = readFile("Plumewake.log");
    std::size_t start = 0;
    // For "a\nb" the loop adds "a" and leaves start at 2, so the unterminated "b" is added below
    // with a marker that no complete line carries.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start) + "<no line end>");
    }
    return lines;
}

std::vector<std::string> transcriptFrom(std::size_t from) {
    std::vector<std::string> lines = transcript();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
    return lines;
}

void PlugInTest::SetUp() {
    previousDir = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "plumewake-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer.
    workDir = mkdtemp(pattern.data());
    std::filesystem::current_path(workDir);
    resetHost();
    resetPluginState();
}

void PlugInTest::TearDown() {
    stopScript();
    resetPluginState();
    resetHost();
    std::filesystem::current_path(previousDir);
    std::filesystem::remove_all(workDir);
}

void PlugInTest::loadAndStart() {
    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    resumeScript();
}

void PlugInTest::step() { resumeScript(); }

void PlugInTest::decide(std::uint64_t advance) {
    world.clock += advance;
    resumeScript();
}

void PlugInTest::press() {
    world.justPressed = 1;
    decide();
    world.justPressed = 0;
}

void PlugInTest::sitInTwoExhaustVehicle() {
    world.vehicle = 7;
    world.bones[7] = {{"exhaust", 3}, {"exhaust_2", 4}};
    world.clock = 1000;
}
