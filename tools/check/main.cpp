// plumewake-check [FILE]: explains how the plug-in reads FILE, by default Plumewake.ini in the
// current folder. plumewake-check --help lists the exit statuses.
#include <iostream>
#include <string>
#include <vector>

#include "tools/check/command.h"
#include "tools/check/console.h"

int main(int argc, char** argv) {
    const Console console = openConsole();
    const int status =
        runChecker(std::vector<std::string>(argv + 1, argv + argc), console, std::cout, std::cerr).status;
    // Started from Explorer, the window would close before the report could be read.
    if (console.ownWindow) {
        waitForEnter();
    }
    return status;
}
