// Runs the plug-in in the native tests for one press on and one press off, and prints what the
// host saw and what the plug-in logged.
#include <cstdio>
#include <cstring>

#include "tests/fixture.h"
#include "host/entry.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        if (!help) {
            std::fprintf(stderr, "plumewake-demo: unknown argument %s\n", argv[1]);
        }
        std::fputs("usage: plumewake-demo\n"
                   "  one press on and one press off in the native tests' host, with what the host saw\n"
                   "  and the log; it takes no arguments\n",
                   help ? stdout : stderr);
        // Asking for help is a success; any other argument exits with 2 and gets the usage on
        // stderr.
        return help ? 0 : 2;
    }
    InTemporaryFolder folder("plumewake-demo");
    writeBytes("Plumewake.ini", twoColourSettings);

    resetHost();
    sitInTwoExhaustVehicle();
    world.assetLoadedAnswers = {0, 0};

    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    // The first resumption runs the start-up, with no press pending yet.
    resumeScript();
    for (int press = 0; press < 2; ++press) {
        // The presses come at clock 1250 and 1500, and each is visible for one resumption only, so
        // it cannot count twice.
        world.clock += 250;
        world.justPressed = 1;
        resumeScript();
        world.justPressed = 0;
    }
    // The removal after the second press spreads over further resumptions, which must run before
    // the script is stopped.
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
    // Done after printing, while the scripted host is still there for the destructors of any
    // leftover records.
    resetPluginState();
    return 0;
}
