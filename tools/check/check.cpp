#include "tools/check/check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <vector>

#include "log/log.h"
#include "settings/settings.h"

namespace {

// Runs the plug-in's own reader on the stream and returns the log lines it wrote.
std::vector<std::string> readLikeThePlugIn(std::istream& file) {
    toggleControl = 0;
    smokeColors.clear();
    // Pointed at memory, the log stream keeps the reader's lines and no Plumewake.log is made.
    std::ostringstream captured;
    std::ostream& log = logStream;
    const std::ios::iostate state = log.rdstate();
    std::streambuf* own = log.rdbuf(captured.rdbuf());
    readSettingsFrom(file);
    log.rdbuf(own);
    log.clear(state);

    std::vector<std::string> lines;
    std::istringstream text(captured.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One formatted extraction as the reader makes it, located in the text.
struct Extraction {
    std::size_t begin = 0; // first character after the skipped whitespace
    std::size_t end = 0;   // first character the extraction did not take
    bool failed = false;
    bool clamped = false; // failed on a number out of range, stored as the nearest limit
};

// Every extraction the reader makes on the text, the failing one last, with the values it got.
struct Trace {
    std::vector<Extraction> numbers;
    std::int32_t control = 0;
    std::vector<SmokeColor> colors;
};

bool isSpace(char c) {
    return std::isspace(c, std::locale::classic());
}

template <typename T> bool atLimit(T value) {
    return value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::lowest();
}

// Repeats the reader's extractions on a copy of the text to learn where each number lies; the
// stream's own rules decide, so the outcome matches the reader's.
Trace traceExtractions(const std::string& text) {
    Trace trace;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    auto position = [&] {
        const std::streamoff at = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        return at < 0 ? text.size() : static_cast<std::size_t>(at);
    };
    auto extract = [&](auto& value) {
        Extraction number;
        number.begin = position();
        while (number.begin < text.size() && isSpace(text[number.begin])) {
            ++number.begin;
        }
        in >> value;
        number.end = position();
        number.failed = in.fail();
        number.clamped = number.failed && number.end > number.begin && atLimit(value);
        trace.numbers.push_back(number);
        return !number.failed;
    };
    if (extract(trace.control)) {
        for (;;) {
            SmokeColor color;
            if (!extract(color.r) || !extract(color.g) || !extract(color.b) || !extract(color.scale)) {
                break;
            }
            trace.colors.push_back(color);
        }
    }
    return trace;
}

bool sameAsThePlugIn(const Trace& trace) {
    if (trace.control != toggleControl || trace.colors.size() != smokeColors.size()) {
        return false;
    }
    for (std::size_t i = 0; i < smokeColors.size(); ++i) {
        const SmokeColor& a = trace.colors[i];
        const SmokeColor& b = smokeColors[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.scale != b.scale) {
            return false;
        }
    }
    return true;
}

// Text from the file as printable ASCII, other bytes as <NN> in hexadecimal.
std::string escaped(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "<%02X>", c);
            shown += escape;
        }
    }
    return shown;
}

std::string inQuotes(const std::string& text) {
    return "\"" + escaped(text) + "\"";
}

// The word at position: up to the next whitespace, at most 24 bytes.
std::string wordAt(const std::string& text, std::size_t position) {
    std::size_t end = position;
    while (end < text.size() && !isSpace(text[end]) && end - position < 24) {
        ++end;
    }
    return text.substr(position, end - position);
}

// The 1-based line and column of a position in the text.
ReadingStop stopAt(const std::string& text, std::size_t position) {
    ReadingStop stop;
    stop.place = ReadingStop::atText;
    stop.line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++stop.line;
            lineStart = i + 1;
        }
    }
    stop.column = position - lineStart + 1;
    return stop;
}

std::string where(const std::string& text, std::size_t position) {
    const ReadingStop stop = stopAt(text, position);
    return "line " + std::to_string(stop.line) + ", column " + std::to_string(stop.column);
}

// The whitespace-separated items from position to the end of the text, at most twelve shown.
std::string itemsFrom(const std::string& text, std::size_t position) {
    std::vector<std::string> items;
    std::istringstream rest(text.substr(position));
    rest.imbue(std::locale::classic());
    for (std::string item; rest >> item;) {
        items.push_back(item);
    }
    std::string shown;
    for (std::size_t i = 0; i < items.size() && i < 12; ++i) {
        shown += (i ? " " : "") + escaped(items[i]);
    }
    if (items.size() > 12) {
        shown += " ... (" + std::to_string(items.size()) + " items in all)";
    }
    return shown;
}

// Why the extraction at the end of the trace could not read a number there.
std::string whyNoNumber(const std::string& text, const Trace& trace) {
    const Extraction& failed = trace.numbers.back();
    const bool atControl = trace.numbers.size() == 1;
    const std::string word = wordAt(text, failed.begin);
    const char first = text[failed.begin];
    if (atControl && failed.begin == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return "The file begins with a byte-order mark, three invisible bytes that some editors "
               "write at the start of a file saved as UTF-8. Save it again as plain text without "
               "a byte-order mark (\"ANSI\" or \"UTF-8\", not \"UTF-8 with BOM\").";
    }
    // Text run on from the number before it, as in 86e1 or 1.5x.
    std::string runOnFrom;
    if (!atControl && (std::isalnum(first, std::locale::classic()) || first == '.')) {
        const Extraction& previous = trace.numbers[trace.numbers.size() - 2];
        if (previous.end == failed.begin) {
            runOnFrom = text.substr(previous.begin, previous.end - previous.begin);
        }
    }
    if (!runOnFrom.empty() && trace.numbers.size() == 2) {
        return "The control id must be a whole number: the plug-in reads " + inQuotes(runOnFrom) +
               " as the control id and then cannot read " + inQuotes(word) + " as a colour number.";
    }
    std::string why;
    if (failed.clamped && atControl) {
        why = "The control id is outside the range -2147483648 to 2147483647.";
    } else if (failed.clamped) {
        why = "The number is too large: colours and scales must lie between about -3.4e38 and 3.4e38.";
    } else if (failed.end > failed.begin) {
        why = "This is not a complete number.";
    } else if (first == ',') {
        why = "A comma: numbers are separated by spaces, tabs or line breaks only, never by commas.";
    } else if (first == '#' || first == ';' || text.compare(failed.begin, 2, "//") == 0) {
        why = "This looks like a comment, but the file cannot hold comments: only numbers.";
    } else if (first == '[') {
        why = "This looks like a section name, but the file has no sections: only numbers.";
    } else if (word.find('=') != std::string::npos) {
        why = "This looks like a key, but the file has no keys: only numbers, in a fixed order.";
    } else if (std::isalpha(first, std::locale::classic())) {
        why = "This is a word, but the file holds only numbers: no names, keys or comments.";
    } else {
        why = "A number cannot begin with this character; it begins with a digit, a sign or a "
              "decimal point.";
    }
    if (!runOnFrom.empty()) {
        why += " It follows " + inQuotes(runOnFrom) + " with no space between.";
    }
    return why;
}

// Numbers written together that the reader takes as two, such as the control id 86.5.
void noteJoinedNumbers(const std::string& text, const Trace& trace, std::ostream& out) {
    for (std::size_t i = 1; i + 1 < trace.numbers.size(); ++i) {
        const Extraction& previous = trace.numbers[i - 1];
        const Extraction& number = trace.numbers[i];
        if (number.begin != previous.end) {
            continue;
        }
        const std::string before = text.substr(previous.begin, previous.end - previous.begin);
        const std::string after = text.substr(number.begin, number.end - number.begin);
        if (i == 1) {
            out << "The control id " << before << after << " is not a whole number: the plug-in reads "
                << before << " as the control id and " << after
                << " as the first colour number, so every colour group after it is shifted by one "
                   "number.\n";
        } else {
            out << "At " << where(text, number.begin) << ", " << inQuotes(after) << " follows "
                << inQuotes(before) << " with no space between: the plug-in reads them as two numbers.\n";
        }
    }
}

bool holdsText(const std::string& bytes) {
    for (char c : bytes) {
        if (!isSpace(c)) {
            return true;
        }
    }
    return false;
}

// Whether the text from position on holds another number after the item there.
bool numbersFollow(const std::string& text, std::size_t position) {
    std::istringstream rest(text.substr(position));
    rest.imbue(std::locale::classic());
    std::string item;
    rest >> item;
    while (rest >> item) {
        std::istringstream number(item);
        number.imbue(std::locale::classic());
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
    const std::size_t inGroup = atControl ? 0 : (trace.numbers.size() - 2) % 4;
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
    std::string ignored = itemsFrom(text + (afterCtrlZ.empty() ? "" : "\n" + afterCtrlZ), ignoredFrom);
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

CheckResult cannotRead(const std::string& path, const std::string& reason, std::ostream& out) {
    std::ifstream file(path);
    const std::vector<std::string> lines = readLikeThePlugIn(file);
    out << path << ": cannot be read: " << reason << ".\n";
    showLog(lines, out);
    out << "Without the file the plug-in polls control 0 and starts no smoke. Plumewake.ini belongs "
           "in the folder the game runs from, beside ScriptHookV.dll.\n";
    return {unreadable, {}};
}

} // namespace

CheckResult checkSettingsFile(const std::string& path, std::ostream& out) {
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
    const bool whole = !noControl && reachedEnd && (trace.numbers.size() - 2) % 4 == 0;

    out << path << ": "
        << (whole       ? "the plug-in uses the whole file."
            : noControl ? "the plug-in finds no control id in this file."
                        : "the plug-in ignores part of this file.")
        << "\n";
    showLog(lines, out);
    if (noControl) {
        ReadingStop stop;
        stop.place = ReadingStop::atEnd;
        stop.why = "The file holds no numbers, so the plug-in polls control 0 and starts no smoke.";
        out << stop.why << "\n";
        return {partIgnored, stop};
    }
    if (trace.numbers.size() > 1) {
        describeUse(out);
    }
    noteJoinedNumbers(text, trace, out);
    if (whole) {
        return {wholeFileUsed, {}};
    }
    return {partIgnored, explainStop(text, trace, afterCtrlZ, out)};
}
