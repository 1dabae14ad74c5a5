// plumewake-check: reads a settings file as the plug-in does and explains the outcome in plain
// words, since the plug-in itself says nothing about a file it could not use. The colour page runs
// this very report, built to WebAssembly, on the files a player opens there.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

// The checker's exit statuses.
enum CheckStatus {
    wholeFileUsed = 0, // every number in the file reached the plug-in
    partIgnored = 1,   // reading stopped early, or the file holds no control id
    unreadable = 2,    // the file cannot be opened or read, or the command line is wrong
};

// Where the plug-in's reading of a file stopped before its end, as the report tells it.
struct ReadingStop {
    enum Place {
        none,   // the whole file was read, or there is no file to read
        atText, // at a character that cannot be read, at line and column (1-based)
        atEnd,  // at the end of the file, where a number was still needed
    };
    Place place = none;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string why; // the report's explanation of the stop, on one line
};

struct CheckResult {
    CheckStatus status = wholeFileUsed;
    ReadingStop stop;
};

// How many colour groups, and how many repairs, are listed without --all.
constexpr std::size_t listedWithoutAll = 100;

// How the report is laid out for where it goes.
struct ReportForm {
    std::size_t width = 80; // columns: lines are wrapped to width - 1 characters, log lines excepted
    bool swatches = false;  // each colour drawn as a block, with true-colour terminal sequences
    bool all = false;       // every colour group and repair listed, not only the first hundred
};

// Reads the settings file at path with the plug-in's reader and writes the report to out.
// Opens the file for reading only. Resets toggleControl and smokeColors to their load-time state.
CheckResult checkSettingsFile(const std::string& path, std::ostream& out, const ReportForm& form = {});

// The same report on a file's stored bytes held in memory, as if they were read at path.
CheckResult checkSettingsText(const std::string& path, const std::string& bytes, std::ostream& out,
                              const ReportForm& form = {});

// Marks a line that wrapped() leaves whole: the log's lines are shown exactly as written.
constexpr char keepWhole = '\x01';

// Text wrapped at spaces to lines of at most width - 1 characters; a line that begins with spaces
// goes on under its own indent and two more. A line marked with a leading \x01 (the log's) stays
// whole, without the mark.
std::string wrapped(const std::string& text, std::size_t width);
