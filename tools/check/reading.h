// The plug-in's reading of a settings file, traced: where each number lies and where it stopped.
// Its twin is the number reading of colors-page/reader.js; the cases in tools/check/cases, which
// check_test and the page's colors_page_cases both read, hold the two together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tools/check/check.h"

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

// Runs the plug-in's own reader on the stream and returns the log lines it wrote; leaves
// toggleControl and smokeColors as the reader set them, from their load-time state.
std::vector<std::string> readLikeThePlugIn(std::istream& file);

// Repeats the reader's extractions on the text to learn where each number lies.
Trace traceExtractions(const std::string& text);

// Whether the trace got the control id and groups that the reader stored.
bool sameAsThePlugIn(const Trace& trace);

// How many numbers of the group that the failing extraction stands in were read (0 to 3).
std::size_t numbersReadInGroup(const Trace& trace);

bool isSpace(char c);
bool holdsText(const std::string& text);

// Text from the file as printable ASCII, other bytes as <NN> in hexadecimal; in quotes.
std::string escaped(const std::string& text);
std::string inQuotes(const std::string& text);

// The word at position: up to the next whitespace, at most 24 bytes.
std::string wordAt(const std::string& text, std::size_t position);

// The 1-based line and column of a position, and the same as "line L, column C".
ReadingStop stopAt(const std::string& text, std::size_t position);
std::string where(const std::string& text, std::size_t position);

// The whitespace-separated items from position to the end of the text, at most twelve shown.
std::string itemsFrom(const std::string& text, std::size_t position);

// The shortest text that reads back as the same float, as the case table writes it.
std::string shortestText(float value);

// The same digits in plain decimals (255, 0.25), with an exponent only below 1e-6 or from 1e21
// on, as the colour page writes numbers.
std::string plainText(float value);
