// The plug-in's reading of a settings file, traced: where each number lies and where it stopped.
// The colour page traces with this very code, built to WebAssembly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <locale>
#include <streambuf>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tools/check/check.h"

// Characters in memory as a stream buffer, without a copy: the reader's extractions run on it and
// the position of each is where its get pointer stands.
class TextBuffer : public std::streambuf {
public:
    TextBuffer(const char* begin, std::size_t size);
    std::size_t position() const;
};

// One formatted extraction as the reader makes it, located in the text.
struct Extraction {
    std::size_t begin = 0; // first character after the skipped whitespace
    std::size_t end = 0;   // first character the extraction did not take
    std::size_t line = 1;  // of begin, 1-based, counted at LF bytes
    std::size_t column = 1;
    bool failed = false;
    bool clamped = false; // failed on a number out of range, stored as the nearest limit
};

// Two numbers with no space between them, as 86.5 is read: 86 and .5.
struct RunTogether {
    std::size_t index = 0; // of the second among all extractions: 1 is the first colour number
    Extraction before;
    Extraction after;
};

// The reader's extractions on the text, the failing one last. Only what the report needs is kept,
// so that its memory does not grow with the file: the last few extractions and the first few
// numbers written together, with the counts of each.
struct Trace {
    std::vector<Extraction> numbers; // the last extractions, at most lastKept, the failing one last
    std::size_t extractions = 0;     // all that were made
    std::vector<RunTogether> runTogether; // the first runTogetherKept
    std::size_t runsTogether = 0;
    std::int32_t control = 0;
    std::size_t groups = 0;  // groups read
    bool sameColors = true;  // every group read matches the plug-in's stored one
};

constexpr std::size_t lastKept = 5; // the failing extraction and the group it stands in, and one more
constexpr std::size_t runTogetherKept = 10;

// What the plug-in's reader wrote to its log: the first lines, and how many more it wrote.
struct LogLines {
    std::vector<std::string> first;
    std::size_t more = 0;
};

// Runs the plug-in's own reader on the stream and returns the log lines it wrote, at most kept of
// them; leaves toggleControl and smokeColors as the reader set them, from their load-time state.
LogLines readLikeThePlugin(std::istream& file, std::size_t kept = static_cast<std::size_t>(-1));

// Repeats the reader's extractions on the text to learn where each number lies; positions are
// counted as the reading goes, so the whole trace is linear in the text.
Trace traceExtractions(const std::string& text);

// Whether the trace got the control id and groups that the reader stored.
bool sameAsThePlugin(const Trace& trace);

// The numbers tried after the control id, the failing one included: 0 when reading stopped at the
// control id. With numbersUsed, the one place that knows where the colour groups begin, so that a
// line added to the format moves every report's counting together.
std::size_t colorNumbersTried(const Trace& trace);

// The numbers the reader used: the control id and four for each group read.
std::size_t numbersUsed(const Trace& trace);

// How many numbers of the group that the failing extraction stands in were read (0 to 3).
std::size_t numbersReadInGroup(const Trace& trace);

// The settings' locale, made once: the checker extracts numbers item by item, and a locale is
// costly to make.
const std::locale& readingLocale();

// Whitespace as the classic locale has it: space, tab, and LF, VT, FF, CR.
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first character at or after position that is (or is not) whitespace; the text's end if none.
std::size_t nextSpace(const std::string& text, std::size_t position);
std::size_t nextNonSpace(const std::string& text, std::size_t position);
bool holdsText(const std::string& text);

// Text from the file as the player typed it: printable ASCII and UTF-8 characters as themselves;
// control bytes, bytes that are not UTF-8, and characters that show as nothing or as a space as
// <NN> in hexadecimal, byte by byte; inQuotes in quotes.
std::string escaped(const std::string& text);
// The length of the UTF-8 character at i that escaped() shows as itself; 0 when it shows bytes.
std::size_t shownCharacterAt(const std::string& text, std::size_t i);
// Every byte as <NN>, to show a character's bytes beside its name.
std::string byteCodes(const std::string& text);
std::string inQuotes(const std::string& text);

// The word at position: up to the next whitespace, at most 24 bytes.
std::string wordAt(const std::string& text, std::size_t position);

// Text from begin to end as inQuotes shows it; beyond shownBytes, its first bytes and its length.
constexpr std::size_t shownBytes = 40;
std::string shortened(const std::string& text, std::size_t begin, std::size_t end);

// "line L, column C" of an extraction's first character; of any position, counted from the start.
ReadingStop stopAt(const Extraction& number);
ReadingStop stopAt(const std::string& text, std::size_t position);
std::string where(const Extraction& number);

// The whitespace-separated items from position to the end of the text, and after them those of
// more, at most twelve shown, each shortened; with the count of all when there are more.
std::string itemsFrom(const std::string& text, std::size_t position, const std::string& more = {});

// Whether the text from position on holds another number after the item there.
bool numbersFollow(const std::string& text, std::size_t position);

// The shortest digits that read back as the same float, in plain decimals (255, 0.25), with an
// exponent only below 1e-6 or from 1e21 on, as the colour page writes numbers.
std::string plainText(float value);
