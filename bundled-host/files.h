// The files of a run: the game's working directory, and the comparison with the expected
// transcript and log beside a scenario. Whole files are read and written by support-base/files.h.
#pragma once

#include <filesystem>
#include <string>

#include "bundled-host/scenario.h"
#include "support-base/files.h"

// Puts the scenario's files in the working directory, and removes those it does not give;
// throws a RunError when it cannot.
void prepareWorkDir(const std::filesystem::path& dir, const Scenario& scenario);

// Compares with the scenario's siblings NAME.transcript and NAME.log, and says on stderr where
// they differ; without NAME.log the run must leave no log at all.
bool checkExpectations(const std::filesystem::path& scenario, const std::string& transcript,
                       const std::filesystem::path& logFile);

// Prints the log the plug-in wrote, marking any line that does not end in CRLF.
void printLog(const std::filesystem::path& logFile);
