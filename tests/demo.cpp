// Runs the plug-in in the native tests for one press on and one press off, and prints what the
// host saw and what the plug-in logged.
#include <cstdio>
#include <filesystem>

#include "tests/fixture.h"
#include "host/entry.h"

int main() {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "plumewake-demo";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    writeFile("Plumewake.ini", "86\n255 0 0 1.5\n0 0 255 1.5\n");

    resetHost();
    world.vehicle = 7;
    world.bones[7] = {{"exhaust", 3}, {"exhaust_2", 4}};
    world.assetLoadedAnswers = {0, 0};
    world.clock = 1000;

    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    resumeScript();
    for (int press = 0; press < 2; ++press) {
        world.clock += 250;
        world.justPressed = 1;
        resumeScript();
        world.justPressed = 0;
    }
    resumeScript();
    resumeScript();
    stopScript();
    DllMain(testModule, DLL_PROCESS_DETACH, nullptr);

    std::puts("== what the host saw");
    for (const std::string& line : transcript()) {
        std::printf("  %s\n", line.c_str());
    }
    std::puts("== Plumewake.log");
    for (const std::string& line : logLines()) {
        std::printf("  %s\n", line.c_str());
    }
    resetPluginState();
    return 0;
}
