// How the host fails: whatever cannot go on throws a RunError, and main reports it and exits with
// its status. Reading and playing alike, so there is one error style in the host.
#pragma once

#include <string>
#include <utility>

// The exit statuses of plumewake-host, the only table of them; its usage text lists the same.
enum ExitStatus {
    exitDone = 0,
    // The run failed, broke the host's rules, or differs from what was expected.
    exitRunFailed = 1,
    // A malformed scenario or command line (refused by the shared CommandLine, with this same
    // status), or a scenario that cannot be read.
    exitBadInput = 2,
    // The plug-in crashed the process.
    exitCrashed = 3,
};

struct RunError {
    RunError(std::string text, ExitStatus exitStatus = exitRunFailed)
        : message(std::move(text)), status(exitStatus) {}

    std::string message;
    ExitStatus status = exitRunFailed;
    // Where the fault is, as "FILE:LINE" in a scenario; empty means the host itself.
    std::string where;
};
