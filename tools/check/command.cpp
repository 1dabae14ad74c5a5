/*
 * Turns the command line into one of four outcomes: the usage, a refusal of several files, a check
 * or a repair. The arguments are first stripped of --all, then counted, and the path goes to the
 * checking or repairing code with a form that carries the width, the colour choice and the list
 * limit. A check that finds part of the file ignored can lead on to a repair in the same run, when
 * the console window is the checker's own. The console's facts and the streams come in as
 * parameters, so tests can force them.
 */
#include "tools/check/command.h"

#include <cstdlib>

#include "tools/check/check.h"
#include "tools/check/repair.h"
#include "tools/check/repair_file.h"

namespace {

// The tests compare this text with help.expected, so the two must change together.
const char* const usage =
    "usage: plumewake-check [--all] [--repair] [FILE]\n"
    "\n"
    "Reads FILE, by default Plumewake.ini in the current folder, exactly as the Plumewake plug-in "
    "does, shows what the plug-in will use, draws each colour beside the exhaust bone it goes on, "
    "and explains what the plug-in ignores and why. Without --repair, it never changes the file.\n"
    "\n"
    "With --repair, it lists each repair that makes the plug-in read every number you wrote (a "
    "byte-order mark, comments, key names, quotes, full-width digits, decimal commas, hexadecimal "
    "numbers...), shows the repaired file as the plug-in will read it, then writes it and keeps "
    "the original beside it as FILE.bak (FILE.bak2 when that name is taken, and so on). Started "
    "by a double-click, it asks first, and offers the repair after the report on a file it can "
    "mend. A repair that would lose a number writes nothing.\n"
    "\n"
    "  --all  list every colour group and every repair; without it, a report lists\n"
    "         the first 100 of each\n"
    "\n"
    "Exit status:\n"
    "  0  the plug-in uses the whole file (with --repair: the repaired file)\n"
    "  1  the plug-in ignores part of the file, the file holds no control id, or the\n"
    "     file is not named Plumewake.ini; with --repair: nothing was written\n"
    "  2  the file cannot be read (missing, a folder) or written, or the command\n"
    "     line is wrong\n"
    "\n"
    "The colours are plain text when the output is not a console or NO_COLOR is set.\n";

bool asksForHelp(const std::string& argument) {
    return argument == "/?" || argument == "-?" || argument == "-h" || argument == "--help" ||
           argument == "/h" || argument == "/help";
}

bool asksForRepair(const std::string& argument) {
    return argument == "--repair" || argument == "/repair";
}

// A variable that is set but empty counts as not set, so colours stay.
bool noColorSet() {
    const char* value = std::getenv("NO_COLOR");
    return value && *value;
}

} // namespace

CheckResult runChecker(const std::vector<std::string>& given, const Console& console, std::ostream& out,
                       std::ostream& errors, std::istream& answers) {
    CheckResult result;
    std::vector<std::string> arguments;
    bool all = false;
    // Taking --all out first lets it stand anywhere: "--all --help" still leaves one argument and
    // shows the usage.
    for (const std::string& argument : given) {
        if (argument == "--all") {
            all = true;
        } else {
            arguments.push_back(argument);
        }
    }
    // Only the first remaining argument can ask for a repair; "a.ini --repair" counts as two files
    // and is refused.
    const bool repair = !arguments.empty() && asksForRepair(arguments[0]);
    const std::size_t files = arguments.size() - (repair ? 1 : 0);
    if (arguments.size() == 1 && asksForHelp(arguments[0])) {
        out << wrapped(usage, console.width);
    } else if (files > 1) {
        errors << wrapped("plumewake-check: one file at most, not " + std::to_string(files) + ".\n\n" +
                              usage,
                          console.width);
        result.status = unreadable;
    } else {
        ReportForm form;
        form.width = console.width;
        form.swatches = console.isConsole && console.colors && !noColorSet();
        form.all = all;
        // At most one file is left here, so the last argument is the path whether or not --repair
        // precedes it.
        const std::string path = files == 0 ? "Plumewake.ini" : arguments.back();
        result = repair ? repairSettingsFile(path, form, console.ownWindow, answers, out)
                        : checkSettingsFile(path, out, form);
        if (!repair && console.ownWindow && result.status == partIgnored) {
            // The repair is made once, and offered only where the plug-in reads it and no link leads.
            const PreparedRepair prepared = prepareRepair(path, form);
            if (repairWouldWrite(prepared) && prepared.refusal.empty()) {
                out << "\n" << wrapped("This file can be repaired so that the plug-in reads every number you wrote.\n",
                                       console.width);
                // The repair's result replaces the check's, so the exit status tells how the
                // repair ended.
                result = repairPrepared(prepared, form, true, answers, out);
            } else if (repairWouldWrite(prepared)) {
                out << "\n" << wrapped(prepared.refusal + "\n", console.width);
            }
        }
    }
    if (console.ownWindow) {
        out << "\nPress Enter to close this window.\n";
    }
    // Pushes out buffered text, so the prompt shows before a caller starts waiting for Enter.
    out.flush();
    return result;
}
