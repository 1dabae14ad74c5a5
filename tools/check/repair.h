// Turns what a player meant into a settings file that the plug-in reads whole: the marks, encodings,
// comments, words and number spellings that stop its reading, each change listed for the player.
// The colour page repairs by the same rules (colors-page/repair.js), and both run the table in
// tools/check/repairs.
#pragma once

#include <string>
#include <vector>

struct Repair {
    bool written = false;             // bytes holds a file that keeps every number the player wrote
    std::string bytes;                // the repaired file; empty when nothing can be written
    std::vector<std::string> changes; // "line L, column C: what was changed", in file order
    std::size_t changeCount = 0;      // all of them, the ones not kept in changes included
    std::string refusal;              // why nothing can be written; empty when written
};

// Repairs the file's bytes; never keeps fewer numbers than the player wrote. Keeps the first
// `listed` changes in words and counts them all.
Repair repairSettings(const std::string& bytes, std::size_t listed = static_cast<std::size_t>(-1));

#include <iosfwd>

#include "tools/check/check.h"
#include "tools/check/safe_write.h"

// A file read once for a repair and the repair made from it, before anything is shown or asked.
struct PreparedRepair {
    std::string path;
    ReadForRewrite file;
    Repair repair;
    std::string refusal; // why the file is not rewritten however it repairs: another name, a link
};

// The changes in words are kept as the report lists them: the first hundred unless form.all.
PreparedRepair prepareRepair(const std::string& path, const ReportForm& form);

// Whether the repair would change the file and keep every number: what a check started by a
// double-click offers, since a player there cannot add --repair.
bool repairWouldWrite(const PreparedRepair& prepared);

// plumewake-check --repair: shows the repairs and the repaired
// file as the plug-in reads it, asks when ask is set (a window of its own, where a player may not
// have meant to write), then writes the repaired file at path and keeps the original beside it
// under a name not yet taken. The seam is the tests' way to fail or stop the writing at a step.
CheckResult repairSettingsFile(const std::string& path, const ReportForm& form, bool ask, std::istream& answers,
                               std::ostream& out, const StepSeam& seam = {});
CheckResult repairPrepared(const PreparedRepair& prepared, const ReportForm& form, bool ask, std::istream& answers,
                           std::ostream& out, const StepSeam& seam = {});

// The name the original is kept under: path.bak, else path.bak2, path.bak3... the first not taken.
std::string backupName(const std::string& path);
