// Writing a repair to the player's file: the file read once, the repair shown and asked, then
// written beside the original and renamed over it. Needs the file system, which the colour page's
// build of the checker has none of.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/check/check.h"
#include "tools/check/repair.h"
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

// How to go back to the original once the repaired file is written.
std::string undoAdvice(const std::string& path, const std::string& backup);
