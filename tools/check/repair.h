// Turns what a player meant into a settings file that the plug-in reads whole: the marks, encodings,
// comments, words and number spellings that stop its reading, each change listed for the player.
// The colour page runs this repair too, in its WebAssembly build; both run the table in
// tools/check/repairs.
#pragma once

#include <string>
#include <vector>

struct Repair {
    bool written = false;             // bytes holds a file that keeps every number the player wrote
    std::string bytes;                // the repaired file; empty when nothing can be written
    std::vector<std::string> changes; // "line L, column C: what was changed", in file order
    std::string refusal;              // why nothing can be written; empty when written
};

// Repairs the file's bytes; never keeps fewer numbers than the player wrote.
Repair repairSettings(const std::string& bytes);

#include <iosfwd>

#include "tools/check/check.h"

// plumewake-check --repair: shows the repairs and the repaired file as the plug-in reads it, asks
// when ask is set (a window of its own, where a player may not have meant to write), then writes
// the repaired file at path and keeps the original beside it under a name not yet taken.
CheckResult repairSettingsFile(const std::string& path, const ReportForm& form, bool ask, std::istream& answers,
                               std::ostream& out);

// Whether a repair of the file at path would change it and keep every number: what a check started
// by a double-click offers, since a player there cannot add --repair.
bool repairWouldWrite(const std::string& path);

// The name the original is kept under: path.bak, else path.bak2, path.bak3... the first not taken.
std::string backupName(const std::string& path);
