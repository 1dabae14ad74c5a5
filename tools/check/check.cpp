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

#include "settings/settings.h"
#include "tools/check/advice.h"
#include "tools/check/reading.h"
#include "tools/check/safe_write.h"

namespace {

const std::size_t groupsListed = listedWithoutAll;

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
    return " Windows hides known file endings, so Explorer shows this file as \"" + escaped(whole.substr(0, last)) +
           "\" while its whole name is \"" + escaped(whole) + "\"; in Explorer, View > File name extensions shows the whole name.";
}

// Explains where and why reading stopped and what it ignores. afterCtrlZ: the text after a
// Ctrl-Z byte that ended the file early, as Windows' text-mode stream does, or empty.
ReadingStop explainStop(const std::string& text, const Trace& trace, const std::string& afterCtrlZ,
                        std::ostream& out) {
    const Extraction& failed = trace.numbers.back();
    const bool atControl = trace.extractions == 1;
    const std::size_t inGroup = numbersReadInGroup(trace);
    const Extraction& ignoredFrom = trace.numbers[trace.numbers.size() - 1 - inGroup];
    const bool atEndOfText = failed.begin >= text.size();
    ReadingStop stop;
    if (atEndOfText && afterCtrlZ.empty()) {
        stop.place = ReadingStop::atEnd;
        stop.why = "The file ends inside a colour group: its last group has " + std::to_string(inGroup) +
                   " of the four numbers r, g, b, scale, so the plug-in drops it.";
        out << stop.why << "\n";
    } else {
        stop = stopAt(failed);
        stop.why = atEndOfText ? "A Ctrl-Z byte, which Windows takes as the end of a text file: the "
                                 "plug-in reads nothing after it."
                               : whyNoNumber(text, trace);
        out << "Reading stopped at " << where(failed) << ", at "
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
    out << "Ignored, from " << where(ignoredFrom) << " on: " << itemsFrom(text, ignoredFrom.begin, afterCtrlZ)
        << "\n";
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

// Marks a line that wrapped() leaves whole: the log's lines are shown exactly as written.
const char keepWhole = '\x01';

void showLog(const LogLines& lines, std::ostream& out) {
    out << "\nPlumewake.log will begin with these lines:\n";
    for (const std::string& line : lines.first) {
        out << keepWhole << "    " << line << "\n";
    }
    if (lines.more > 0) {
        out << "(and " << lines.more << " more, one for each colour group not listed below)\n";
    }
    out << "\n";
}

// The log lines before the first group's, then one per group listed.
std::size_t logLinesKept(const ReportForm& form) {
    return form.all ? static_cast<std::size_t>(-1) : 2 + groupsListed;
}

int channel(float value) {
    return static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Each group beside the bone it goes on, drawn as a block of its colour when the form has swatches.
void showColors(const ReportForm& form, std::ostream& out) {
    if (smokeColors.empty()) {
        return;
    }
    const std::size_t nameWidth = smokeColors.size() == 1 ? 7 : 8 + std::to_string(smokeColors.size()).size();
    out << "The colours on the exhaust bones, in the order a press tries them:\n";
    const std::size_t listed = form.all ? smokeColors.size() : std::min(smokeColors.size(), groupsListed);
    for (std::size_t i = 0; i < listed; ++i) {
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
    if (listed < smokeColors.size()) {
        out << "And " << smokeColors.size() - listed << " more colour groups, not listed. A press stops at the "
            << "first exhaust bone the vehicle lacks, and a vehicle has only a few, so groups this far "
            << "down are never used; plumewake-check --all lists every one.\n";
    }
    out << "\n";
}

// opened: whether the plug-in's reader may be shown opening the file; a pipe or a device would
// block it, and it reads there as a file that cannot be opened.
CheckResult cannotRead(const std::string& path, const std::string& reason, bool opened, std::ostream& out) {
    std::ifstream file;
    if (opened) {
        file.open(filePath(path));
    } else {
        file.setstate(std::ios::failbit);
    }
    const LogLines lines = readLikeThePlugin(file, 2);
    out << escaped(path) << ": cannot be read: " << reason << ".\n";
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

// The file's characters as a stream in this mode gives them, read once into a string of its size.
std::string readAll(const std::string& path, std::ios::openmode mode, std::uintmax_t size) {
    std::ifstream file(filePath(path), mode);
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    std::vector<char> chunk(1 << 16);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    return text;
}

// The bytes after the file's first Ctrl-Z, read in chunks; empty when it holds none.
std::string afterFirstCtrlZ(const std::string& path) {
    std::ifstream raw(filePath(path), std::ios::binary);
    std::vector<char> chunk(1 << 16);
    std::string after;
    bool found = false;
    while (raw.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || raw.gcount() > 0) {
        const char* begin = chunk.data();
        const char* end = begin + raw.gcount();
        if (!found) {
            const void* ctrlZ = std::memchr(begin, '\x1A', static_cast<std::size_t>(end - begin));
            found = ctrlZ != nullptr;
            begin = found ? static_cast<const char*>(ctrlZ) + 1 : end;
        }
        if (found) {
            after.append(begin, end);
        }
    }
    return after;
}

CheckResult report(const std::string& path, const LogLines& lines, const std::string& text,
                   const std::string& afterCtrlZText, const ReportForm& form, std::ostream& out);

CheckResult check(const std::string& path, const ReportForm& form, std::ostream& out) {
    if (refusedAsDevice(path)) {
        return cannotRead(path, "it is the name of a Windows device, not of a file, so the plug-in cannot use it",
                          false, out);
    }
    std::error_code error;
    const std::filesystem::file_status type = std::filesystem::status(filePath(path), error);
    if (std::filesystem::is_directory(type)) {
        return cannotRead(path, "it is a folder, not a file", true, out);
    }
    if (std::filesystem::exists(type) && !std::filesystem::is_regular_file(type)) {
        return cannotRead(path, "it is not a file but a pipe or a device, which the plug-in cannot use", false, out);
    }
    errno = 0;
    std::ifstream file(filePath(path));
    if (!file.is_open()) {
        return cannotRead(path, errno ? std::strerror(errno) : "it cannot be opened", true, out);
    }
    const LogLines lines = readLikeThePlugin(file, logLinesKept(form));

    // The same characters again, as the text-mode stream gave them to the reader.
    const std::uintmax_t size = std::filesystem::file_size(filePath(path), error);
    const std::string text = readAll(path, std::ios::in, error ? 0 : size);
    // Windows' text-mode stream ends a file at a Ctrl-Z byte: what follows never reaches the reader.
    return report(path, lines, text, text.find('\x1A') == std::string::npos ? afterFirstCtrlZ(path) : "", form, out);
}

// The report on text as the reader was given it, with what a Ctrl-Z kept from it.
CheckResult report(const std::string& path, const LogLines& lines, const std::string& text,
                   const std::string& afterCtrlZText, const ReportForm& form, std::ostream& out) {
    const Trace trace = traceExtractions(text);
    if (!sameAsThePlugin(trace)) {
        out << escaped(path) << ": the checker cannot follow the plug-in's reading of this file.\n";
        return {unreadable, {}};
    }
    std::string afterCtrlZ = afterCtrlZText;
    if (!holdsText(afterCtrlZ)) {
        afterCtrlZ.clear();
    }

    const Extraction& last = trace.numbers.back();
    const bool reachedEnd = last.begin >= text.size() && afterCtrlZ.empty();
    const bool noControl = trace.extractions == 1 && reachedEnd;
    const bool whole = !noControl && reachedEnd && numbersReadInGroup(trace) == 0;
    const bool nothingUsed = !noControl && trace.extractions == 1;

    // Under another name the plug-in never opens the file: the report tells what it would do.
    if (isThePluginsName(path)) {
        out << escaped(path) << ": the plug-in "
            << (whole         ? "uses the whole file."
                : noControl   ? "finds no control id in this file."
                : nothingUsed ? "ignores the whole file."
                              : "ignores part of this file.")
            << "\n";
        for (const std::string& note : namesBeside(path)) {
            out << note << "\n";
        }
    } else {
        out << escaped(path) << ": the plug-in reads only Plumewake.ini, never this file. Named so, it would "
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
    showColors(form, out);
    if (trace.extractions > 1) {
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

namespace {

// Appends the line wrapped at spaces to most columns. Colour sequences take no column, and the
// spaces of a colour block are not places to break.
void wrapLine(const std::string& line, std::size_t most, std::string& result) {
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string goOn(indent > 0 && indent + 2 < most / 2 ? indent + 2 : 0, ' ');
    std::string prefix;
    for (std::size_t start = 0;;) {
        std::size_t lastFit = std::string::npos;  // the last space where the line may break in time
        std::size_t firstLate = std::string::npos; // else the first space after that
        std::size_t columns = prefix.size();
        bool inColor = false;
        std::size_t i = start;
        while (i < line.size() && firstLate == std::string::npos && (lastFit == std::string::npos || columns <= most)) {
            if (line[i] == '\x1b') {
                const std::size_t m = std::min(line.find('m', i), line.size() - 1);
                inColor = line.compare(i, m + 1 - i, "\x1b[0m") != 0;
                i = m + 1;
                continue;
            }
            if (line[i] == ' ' && !inColor && i > start && i >= indent) {
                (columns <= most ? lastFit : firstLate) = i;
            }
            ++columns;
            ++i;
        }
        if (i == line.size() && columns <= most) {
            lastFit = firstLate = std::string::npos;
        }
        const std::size_t cut = lastFit != std::string::npos ? lastFit : firstLate;
        if (cut == std::string::npos) {
            result.append(prefix).append(line, start, std::string::npos).append("\n");
            return;
        }
        result.append(prefix).append(line, start, cut - start).append("\n");
        start = cut + 1;
        prefix = goOn;
    }
}

} // namespace

namespace {

// The report wrapped to the form's width; a file the plug-in never reads is never used whole.
template <typename Check>
CheckResult reported(const std::string& path, std::ostream& out, const ReportForm& form, Check check) {
    std::ostringstream report;
    CheckResult result = check(report);
    if (result.status == wholeFileUsed && !isThePluginsName(path)) {
        result.status = partIgnored;
    }
    out << wrapped(report.str(), form.width);
    return result;
}

} // namespace

std::string wrapped(const std::string& text, std::size_t width) {
    const std::size_t most = width > 20 ? width - 1 : 19;
    std::string result;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        if (text[begin] == keepWhole) {
            result.append(text, begin + 1, end - begin - 1).append("\n");
        } else {
            wrapLine(text.substr(begin, end - begin), most, result);
        }
        begin = end + 1;
    }
    return result;
}

CheckResult checkSettingsFile(const std::string& path, std::ostream& out, const ReportForm& form) {
    return reported(path, out, form, [&](std::ostream& into) { return check(path, form, into); });
}

CheckResult checkSettingsText(const std::string& path, const std::string& bytes, std::ostream& out,
                              const ReportForm& form) {
    return reported(path, out, form, [&](std::ostream& into) {
        const std::string text = asTextModeReads(bytes);
        std::istringstream stream(text);
        const LogLines lines = readLikeThePlugin(stream, logLinesKept(form));
        const std::size_t ctrlZ = bytes.find('\x1A');
        return report(path, lines, text, ctrlZ == std::string::npos ? "" : bytes.substr(ctrlZ + 1), form, into);
    });
}
