#include "tools/check/command.h"

#include <cstdlib>

#include "tools/check/check.h"

namespace {

const char* const usage =
    "usage: plumewake-check [--all] [FILE]\n"
    "\n"
    "Reads FILE, by default Plumewake.ini in the current folder, exactly as the Plumewake plug-in "
    "does, shows what the plug-in will use, draws each colour beside the exhaust bone it goes on, "
    "and explains what the plug-in ignores and why. It never changes the file.\n"
    "\n"
    "  --all  list every colour group; without it, a report lists the first 100\n"
    "\n"
    "Exit status:\n"
    "  0  the plug-in uses the whole file\n"
    "  1  the plug-in ignores part of the file, or the file holds no control id\n"
    "  2  the file cannot be read (missing, a folder), or the command line is wrong\n"
    "\n"
    "The colours are plain text when the output is not a console or NO_COLOR is set.\n";

bool asksForHelp(const std::string& argument) {
    return argument == "/?" || argument == "-?" || argument == "-h" || argument == "--help" ||
           argument == "/h" || argument == "/help";
}

bool noColorSet() {
    const char* value = std::getenv("NO_COLOR");
    return value && *value;
}

} // namespace

CheckResult runChecker(const std::vector<std::string>& given, const Console& console, std::ostream& out,
                       std::ostream& errors) {
    CheckResult result;
    std::vector<std::string> arguments;
    bool all = false;
    for (const std::string& argument : given) {
        if (argument == "--all") {
            all = true;
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() == 1 && asksForHelp(arguments[0])) {
        out << wrapped(usage, console.width);
    } else if (arguments.size() > 1) {
        errors << wrapped("plumewake-check: one file at most, not " + std::to_string(arguments.size()) + ".\n\n" +
                              usage,
                          console.width);
        result.status = unreadable;
    } else {
        ReportForm form;
        form.width = console.width;
        form.swatches = console.isConsole && console.colours && !noColorSet();
        form.all = all;
        result = checkSettingsFile(arguments.empty() ? "Plumewake.ini" : arguments[0], out, form);
    }
    if (console.ownWindow) {
        out << "\nPress Enter to close this window.\n";
    }
    out.flush();
    return result;
}
