#include "tools/check/check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "settings/number_reading.h"
#include "settings/settings.h"
#include "tools/check/advice.h"
#include "tools/check/reading.h"

namespace {

const char* const hiddenEndings = " Windows hides known file endings, so a file saved as \"Plumewake.ini\" "
                                  "from Notepad is often really named \"Plumewake.ini.txt\"; in Explorer, "
                                  "View > File name extensions shows the whole name.";

// Why a file of this name is not the one the plug-in reads, when Windows hides part of its name:
// an ending .txt, or a doubled ending such as Plumewake.ini.ini; empty otherwise.
std::string hiddenEnding(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
        return hiddenEndings;
    }
    const std::size_t last = name.rfind('.');
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('.', last - 1);
    if (before == std::string::npos || last - before < 2 || last - before > 5 || name.size() - last < 2 ||
        name.size() - last > 5) {
        return {};
    }
    const std::string whole = std::filesystem::path(path).filename().string();
    return " Windows hides known file endings, so Explorer shows this file as \"" + whole.substr(0, last) +
           "\" while its whole name is \"" + whole + "\"; in Explorer, View > File name extensions shows the whole name.";
}

// Whether the text from position on holds another number after the item there.
bool numbersFollow(const std::string& text, std::size_t position) {
    std::istringstream rest(text.substr(position));
    rest.imbue(std::locale::classic());
    std::string item;
    rest >> item;
    while (rest >> item) {
        std::istringstream number(item);
        number.imbue(settingsLocale());
        float value = 0;
        if (number >> value) {
            return true;
        }
    }
    return false;
}

// Explains where and why reading stopped and what it ignores. afterCtrlZ: the text after a
// Ctrl-Z byte that ended the file early, as Windows' text-mode stream does, or empty.
ReadingStop explainStop(const std::string& text, const Trace& trace, const std::string& afterCtrlZ,
                        std::ostream& out) {
    const Extraction& failed = trace.numbers.back();
    const bool atControl = trace.numbers.size() == 1;
    const std::size_t inGroup = numbersReadInGroup(trace);
    const std::size_t ignoredFrom = trace.numbers[trace.numbers.size() - 1 - inGroup].begin;
    const bool atEndOfText = failed.begin >= text.size();
    ReadingStop stop;
    if (atEndOfText && afterCtrlZ.empty()) {
        stop.place = ReadingStop::atEnd;
        stop.why = "The file ends inside a colour group: its last group has " + std::to_string(inGroup) +
                   " of the four numbers r, g, b, scale, so the plug-in drops it.";
        out << stop.why << "\n";
    } else {
        stop = stopAt(text, failed.begin);
        stop.why = atEndOfText ? "A Ctrl-Z byte, which Windows takes as the end of a text file: the "
                                 "plug-in reads nothing after it."
                               : whyNoNumber(text, trace);
        out << "Reading stopped at " << where(text, failed.begin) << ", at "
            << (atEndOfText ? "a Ctrl-Z byte" : inQuotes(wordAt(text, failed.begin))) << ".\n"
            << stop.why << "\n";
        if (atControl) {
            out << "The plug-in uses control " << toggleControl
                << (failed.clamped ? ", the nearest limit," : "")
                << " and reads no colours: the whole file is ignored.\n";
        } else if (inGroup == 0) {
            out << "Reading stops there for good: "
                << (smokeColors.empty() ? "the control id before it is used"
                                        : "every colour group before it is used")
                << ", and only the text from there on is ignored.\n";
        } else {
            const bool later = !afterCtrlZ.empty() || (!atEndOfText && numbersFollow(text, failed.begin));
            out << "Reading stops there for good: the plug-in drops the colour group this stands in, "
                << "of which it had read " << inGroup << (inGroup == 1 ? " number" : " numbers")
                << ", and ignores the rest of the file" << (later ? ", later groups included" : "") << ".\n";
        }
    }
    const std::string ignored = itemsFrom(text + (afterCtrlZ.empty() ? "" : "\n" + afterCtrlZ), ignoredFrom);
    out << "Ignored, from " << where(text, ignoredFrom) << " on: " << ignored << "\n";
    return stop;
}

void describeUse(std::ostream& out) {
    out << "Control " << toggleControl << " toggles the smoke";
    const std::size_t groups = smokeColors.size();
    if (groups == 0) {
        out << ", but there is no colour group, so a press starts no smoke.\n";
    } else if (groups == 1) {
        out << ", with 1 colour group, so a press starts smoke on one exhaust bone.\n";
    } else {
        out << ", with " << groups << " colour groups, so a press tries up to " << groups
            << " exhaust bones.\n";
    }
}

void showLog(const std::vector<std::string>& lines, std::ostream& out) {
    out << "\nPlumewake.log will begin with these lines:\n";
    for (const std::string& line : lines) {
        out << "    " << line << "\n";
    }
    out << "\n";
}

int channel(float value) {
    return static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Each group beside the bone it goes on, drawn as a block of its colour when the form has swatches.
void showColours(const ReportForm& form, std::ostream& out) {
    if (smokeColors.empty()) {
        return;
    }
    const std::size_t nameWidth = smokeColors.size() == 1 ? 7 : 8 + std::to_string(smokeColors.size()).size();
    out << "The colours on the exhaust bones, in the order a press tries them:\n";
    for (std::size_t i = 0; i < smokeColors.size(); ++i) {
        const SmokeColor& color = smokeColors[i];
        std::string bone = i == 0 ? "exhaust" : "exhaust_" + std::to_string(i + 1);
        bone.resize(nameWidth, ' ');
        out << "    " << bone << "  ";
        if (form.swatches) {
            out << "\x1b[48;2;" << channel(color.r) << ";" << channel(color.g) << ";" << channel(color.b)
                << "m      \x1b[0m  ";
        }
        out << "red " << plainText(color.r) << ", green " << plainText(color.g) << ", blue "
            << plainText(color.b) << ", scale " << plainText(color.scale);
        bool outside = false;
        for (float value : {color.r, color.g, color.b}) {
            outside = outside || value < 0 || value > 255;
        }
        if (form.swatches && outside) {
            out << " (the block shows it clamped to 0 to 255)";
        }
        out << "\n";
    }
    out << "\n";
}

CheckResult cannotRead(const std::string& path, const std::string& reason, std::ostream& out) {
    std::ifstream file(path);
    const std::vector<std::string> lines = readLikeThePlugIn(file);
    out << path << ": cannot be read: " << reason << ".\n";
    const std::vector<std::string> near = nearNames(path);
    for (const std::string& name : near) {
        out << "Beside it lies " << inQuotes(name) << ": rename it to Plumewake.ini, the only name the "
            << "plug-in reads." << hiddenEnding(name) << "\n";
    }
    showLog(lines, out);
    out << "Without the file the plug-in polls control 0 and starts no smoke. Plumewake.ini belongs "
           "in the folder the game runs from, beside ScriptHookV.dll.\n";
    return {unreadable, {}};
}

CheckResult check(const std::string& path, const ReportForm& form, std::ostream& out) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return cannotRead(path, "it is a folder, not a file", out);
    }
    errno = 0;
    std::ifstream file(path);
    if (!file.is_open()) {
        return cannotRead(path, errno ? std::strerror(errno) : "it cannot be opened", out);
    }
    const std::vector<std::string> lines = readLikeThePlugIn(file);

    // The same characters again, as the text-mode stream gave them to the reader.
    std::ifstream again(path);
    std::ostringstream bytes;
    bytes << again.rdbuf();
    const std::string text = bytes.str();

    const Trace trace = traceExtractions(text);
    if (!sameAsThePlugIn(trace)) {
        out << path << ": the checker cannot follow the plug-in's reading of this file.\n";
        return {unreadable, {}};
    }
    // Windows' text-mode stream ends a file at a Ctrl-Z byte: what follows never reaches the reader.
    std::ifstream raw(path, std::ios::binary);
    std::ostringstream rawBytes;
    rawBytes << raw.rdbuf();
    const std::string untranslated = rawBytes.str();
    const std::size_t ctrlZ = untranslated.find('\x1A');
    const std::string afterCtrlZ = text.find('\x1A') == std::string::npos && ctrlZ != std::string::npos &&
                                           holdsText(untranslated.substr(ctrlZ + 1))
                                       ? untranslated.substr(ctrlZ + 1)
                                       : "";

    const Extraction& last = trace.numbers.back();
    const bool reachedEnd = last.begin >= text.size() && afterCtrlZ.empty();
    const bool noControl = trace.numbers.size() == 1 && reachedEnd;
    const bool whole = !noControl && reachedEnd && numbersReadInGroup(trace) == 0;
    const bool nothingUsed = !noControl && trace.numbers.size() == 1;

    // Under another name the plug-in never opens the file: the report tells what it would do.
    if (isThePlugInsName(path)) {
        out << path << ": the plug-in "
            << (whole         ? "uses the whole file."
                : noControl   ? "finds no control id in this file."
                : nothingUsed ? "ignores the whole file."
                              : "ignores part of this file.")
            << "\n";
    } else {
        out << path << ": the plug-in reads only Plumewake.ini, never this file. Named so, it would "
            << (whole         ? "use the whole file."
                : noControl   ? "find no control id in it."
                : nothingUsed ? "ignore the whole file."
                              : "ignore part of it.")
            << "\nRename it to Plumewake.ini, in the folder the game runs from, to use it." << hiddenEnding(path)
            << "\n";
    }
    showLog(lines, out);
    if (noControl) {
        ReadingStop stop;
        stop.place = ReadingStop::atEnd;
        stop.why = "The file holds no numbers, so the plug-in polls control 0 and starts no smoke.";
        out << stop.why << "\n";
        return {partIgnored, stop};
    }
    showColours(form, out);
    if (trace.numbers.size() > 1) {
        describeUse(out);
    }
    for (const std::string& note : notesOnTheNumbers(text, trace)) {
        out << note << "\n";
    }
    if (whole) {
        return {wholeFileUsed, {}};
    }
    return {partIgnored, explainStop(text, trace, afterCtrlZ, out)};
}

} // namespace

std::string wrapped(const std::string& text, std::size_t width) {
    const std::size_t most = width > 20 ? width - 1 : 19;
    std::string result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        while (line.size() > most && line[0] != ' ') {
            std::size_t cut = line.rfind(' ', most);
            if (cut == std::string::npos || cut == 0) {
                cut = line.find(' ', most);
                if (cut == std::string::npos) {
                    break;
                }
            }
            result += line.substr(0, cut) + "\n";
            line.erase(0, cut + 1);
        }
        result += line + "\n";
    }
    return result;
}

CheckResult checkSettingsFile(const std::string& path, std::ostream& out, const ReportForm& form) {
    std::ostringstream report;
    CheckResult result = check(path, form, report);
    if (result.status == wholeFileUsed && !isThePlugInsName(path)) {
        result.status = partIgnored;
    }
    out << wrapped(report.str(), form.width);
    return result;
}
