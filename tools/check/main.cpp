// plumewake-check [FILE]: explains how the plug-in reads FILE, by default Plumewake.ini in the
// current folder. plumewake-check --help lists the exit statuses.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/check/command.h"
#include "tools/check/console.h"

int main(int argc, char** argv) {
    const Console console = openConsole();
    int status = unreadable;
    try {
        status = runChecker(commandLine(argc, argv), console, std::cout, std::cerr).status;
    } catch (const std::bad_alloc&) {
        // A file far beyond any settings file can take more memory than the machine gives.
        std::cout.flush();
        std::cerr << "\nplumewake-check: out of memory, so it stopped: the file is too large to check or "
                     "repair on this machine. A file not yet replaced is as it was.\n";
    }
    // Started from Explorer, the window would close before the report could be read.
    if (console.ownWindow) {
        waitForEnter();
    }
    return status;
}
