// The checker's report on a settings file already read: the same words wherever the file came
// from, a file on disk or a file the colour page was given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/check/reading.h"

// A settings file as the plug-in's reader got it.
struct ReadSettings {
    std::string text;       // the characters the runtime's text-mode stream gave the reader
    std::string afterCtrlZ; // the bytes after a Ctrl-Z that ended the file early, or empty
    LogLines log;           // what the reader logged, with toggleControl and smokeColors as it left them
    std::vector<std::string> beside; // notes on the files beside it that the plug-in never reads
};

// The report, unwrapped, on a file shown as path and named fileName (path's last part).
CheckResult reportOn(const ReadSettings& read, const std::string& path, const std::string& fileName,
                     const ReportForm& form, std::ostream& out);

// The report's part on the log lines, and how many of them the report keeps.
void showLog(const LogLines& lines, std::ostream& out);
std::size_t logLinesKept(const ReportForm& form);
