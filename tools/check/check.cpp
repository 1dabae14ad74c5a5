/*
 * Builds the report on one settings file: a headline, the log lines to expect, the colours in use,
 * notes on the numbers, and last the reason reading stopped. reportOn directs it, sorting the
 * trace into a few outcomes that choose the wording and the exit status; the other functions each
 * write one section to the same stream. The sections draw on the globals toggleControl and
 * smokeColors as well as on the trace, so both must come from reading the same text.
 */
#include "tools/check/report.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "settings/settings.h"
#include "tools/check/advice.h"
#include "tools/check/names.h"
#include "tools/check/reading.h"

namespace {

const std::size_t groupsListed = listedWithoutAll;

// Explains where and why reading stopped and what it ignores. afterCtrlZ: the text after a
// Ctrl-Z byte that ended the file early, as Windows' text-mode stream does, or empty.
ReadingStop explainStop(const std::string& text, const Trace& trace, const std::string& afterCtrlZ,
                        std::ostream& out) {
    // The caller has ruled out a file read whole and one without numbers, so the last extraction
    // is a failure that needs explaining.
    const Extraction& failed = trace.numbers.back();
    const bool atControl = colorNumbersTried(trace) == 0;
    const std::size_t inGroup = numbersReadInGroup(trace);
    // Steps back over the numbers of the unfinished group, which are lost with it. In "86 255 0 0
    // 1 10 20 x" the failure is entry 7 and two numbers were read, so entry 5, the 10, is where
    // the ignored text begins.
    const Extraction& ignoredFrom = trace.numbers[trace.numbers.size() - 1 - inGroup];
    const bool atEndOfText = failed.begin >= text.size();
    ReadingStop stop;
    // Running out of text between groups counts as reading the whole file and never gets here, so
    // inGroup is 1 to 3.
    if (atEndOfText && afterCtrlZ.empty()) {
        stop.place = ReadingStop::atEnd;
        stop.why = "The file ends inside a colour group: its last group has " + std::to_string(inGroup) +
                   " of the four numbers r, g, b, scale, so the plug-in drops it.";
        out << stop.why << "\n";
    } else {
        stop = stopAt(failed);
        // At the end of the text with something after it, only the Ctrl-Z can have stopped the
        // reading; whyNoNumber would have no character to look at.
        stop.why = atEndOfText ? "A Ctrl-Z byte, which Windows takes as the end of a text file: the "
                                 "plug-in reads nothing after it."
                               : whyNoNumber(text, trace);
        out << "Reading stopped at " << where(failed) << ", at "
            << (atEndOfText ? "a Ctrl-Z byte" : inQuotes(wordAt(text, failed.begin))) << ".\n"
            << stop.why << "\n";
        // What is lost depends on where it stopped: at the control id, everything; between groups,
        // only what follows; inside a group, its earlier numbers as well.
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
            // Later groups are mentioned only if there is something to lose: text behind the
            // Ctrl-Z, or more numbers after the failed item.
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

// Says "up to" for several groups because a press ends at the first exhaust bone the vehicle
// lacks.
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

} // namespace

void showLog(const LogLines& lines, std::ostream& out) {
    out << "\nPlumewake.log will begin with these lines:\n";
    for (const std::string& line : lines.first) {
        // The mark in front keeps wrapped() from breaking the line, so that it can be compared
        // with the real log.
        out << keepWhole << "    " << line << "\n";
    }
    if (lines.more > 0) {
        out << "(and " << lines.more << " more, one for each colour group not listed below)\n";
    }
    out << "\n";
}

// Two lines besides those of the groups, then one per listed group, so the log section and
// showColors stop at the same group. The cast -1 is the largest size_t and means no limit.
std::size_t logLinesKept(const ReportForm& form) {
    return form.all ? static_cast<std::size_t>(-1) : 2 + groupsListed;
}

namespace {

// Clamps before converting, because a float outside the range of int has no defined conversion.
// Adding 0.5 rounds: 127.5 becomes 128 and 300 becomes 255.
int channel(float value) {
    return static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Each group beside the bone it goes on, drawn as a block of its colour when the form has swatches.
void showColors(const ReportForm& form, std::ostream& out) {
    if (smokeColors.empty()) {
        return;
    }
    // Wide enough for the longest name: 7 for "exhaust" alone, otherwise 8 for "exhaust_" and the
    // digits of the last number, so 10 for 12 groups.
    const std::size_t nameWidth = smokeColors.size() == 1 ? 7 : 8 + std::to_string(smokeColors.size()).size();
    out << "The colours on the exhaust bones, in the order a press tries them:\n";
    const std::size_t listed = form.all ? smokeColors.size() : std::min(smokeColors.size(), groupsListed);
    for (std::size_t i = 0; i < listed; ++i) {
        const SmokeColor& color = smokeColors[i];
        // The first bone has no number and the second is exhaust_2; there is no exhaust_1.
        std::string bone = i == 0 ? "exhaust" : "exhaust_" + std::to_string(i + 1);
        bone.resize(nameWidth, ' ');
        out << "    " << bone << "  ";
        if (form.swatches) {
            // Sets the background to the colour, prints six spaces and resets, so the colour does
            // not run on into the text.
            out << "\x1b[48;2;" << channel(color.r) << ";" << channel(color.g) << ";" << channel(color.b)
                << "m      \x1b[0m  ";
        }
        out << "red " << plainText(color.r) << ", green " << plainText(color.g) << ", blue "
            << plainText(color.b) << ", scale " << plainText(color.scale);
        // The numbers are printed as read and only the block is clamped, so the remark is needed
        // only where a block is drawn.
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

} // namespace

CheckResult reportOn(const ReadSettings& read, const std::string& path, const std::string& fileName,
                     const ReportForm& form, std::ostream& out) {
    const std::string& text = read.text;
    const Trace trace = traceExtractions(text);
    // All that follows rests on the trace, so a trace that disagrees with the plug-in's reader
    // ends the report here.
    if (!sameAsThePlugin(trace)) {
        out << escaped(path) << ": the checker cannot follow the plug-in's reading of this file.\n";
        return {unreadable, {}};
    }
    const std::string afterCtrlZ = holdsText(read.afterCtrlZ) ? read.afterCtrlZ : "";

    const Extraction& last = trace.numbers.back();
    // The outcomes follow from where the last extraction began. "86 1 2 3 4" runs out between
    // groups and is whole, "86 1 2" runs out inside one, "x" fails at the control id, and an empty
    // file has no control id.
    const bool reachedEnd = last.begin >= text.size() && afterCtrlZ.empty();
    const bool noControl = colorNumbersTried(trace) == 0 && reachedEnd;
    const bool whole = !noControl && reachedEnd && numbersReadInGroup(trace) == 0;
    const bool nothingUsed = !noControl && colorNumbersTried(trace) == 0;

    // Under another name the plug-in never opens the file: the report tells what it would do.
    if (namesThePluginsFile(fileName)) {
        out << escaped(path) << ": the plug-in "
            << (whole         ? "uses the whole file."
                : noControl   ? "finds no control id in this file."
                : nothingUsed ? "ignores the whole file."
                              : "ignores part of this file.")
            << "\n";
        for (const std::string& note : read.beside) {
            out << note << "\n";
        }
    } else {
        out << escaped(path) << ": the plug-in reads only Plumewake.ini, never this file. Named so, it would "
            << (whole         ? "use the whole file."
                : noControl   ? "find no control id in it."
                : nothingUsed ? "ignore the whole file."
                              : "ignore part of it.")
            << "\nRename it to Plumewake.ini, in the folder the game runs from, to use it." << hiddenEnding(fileName)
            << "\n";
    }
    showLog(read.log, out);
    // Returns before the other sections, since explainStop would speak of an unfinished colour
    // group where there is none.
    if (noControl) {
        ReadingStop stop;
        stop.place = ReadingStop::atEnd;
        stop.why = "The file holds no numbers, so the plug-in polls control 0 and starts no smoke.";
        out << stop.why << "\n";
        return {partIgnored, stop};
    }
    showColors(form, out);
    // When the control id could not be read, explainStop names the control in use, so it is not
    // stated here.
    if (colorNumbersTried(trace) > 0) {
        describeUse(out);
    }
    for (const std::string& note : notesOnTheNumbers(text, trace)) {
        out << note << "\n";
    }
    if (whole) {
        return {wholeFileUsed, {}};
    }
    // explainStop also writes the closing section, so it must run after the others.
    return {partIgnored, explainStop(text, trace, afterCtrlZ, out)};
}

