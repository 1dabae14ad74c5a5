// plumewake-check: reads a settings file as the plug-in does and explains the outcome in plain
// words, since the plug-in itself says nothing about a file it could not use.
#pragma once

#include <iosfwd>
#include <string>

// The checker's exit statuses.
enum CheckStatus {
    wholeFileUsed = 0, // every number in the file reached the plug-in
    partIgnored = 1,   // reading stopped early, or the file holds no control id
    unreadable = 2,    // the file cannot be opened or read
};

// Reads the settings file at path with the plug-in's reader and writes the report to out.
// Opens the file for reading only. Resets toggleControl and smokeColors to their load-time state.
CheckStatus checkSettingsFile(const std::string& path, std::ostream& out);
