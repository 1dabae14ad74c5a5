// Runs the plug-in in the native tests for one press on and one press off, and prints what the
// host saw and what the plug-in logged.
#include <cstdio>

#include "command-line/command_line.h"
#include "host/entry.h"
#include "support-base/files.h"
#include "test-support/native_run.h"

namespace {

const char usage[] = "usage: plumewake-demo\n"
                     "  one press on and one press off in the native tests' host, with what the host saw\n"
                     "  and the log; it takes no arguments\n";

} // namespace

int main(int argc, char** argv) {
    CommandLine("plumewake-demo", usage).read(argc, argv);
    InTemporaryFolder folder("plumewake-demo");
    writeBytes("Plumewake.ini", twoColorSettings);

    resetHost();
    sitInTwoExhaustVehicle();
    world.assetLoadedAnswers = {0, 0};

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
