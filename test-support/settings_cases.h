// Settings files and what the plug-in makes of them: toggleControl, smokeColors and the log.
// Checked in the native tests and in the Windows build, whose stream and C runtime differ.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support-base/files.h"
#include "support-base/log_lines.h"

struct SettingsCase {
    const char* what;
    // The file's bytes; null for no file, "<dir>" for a directory in its place.
    const char* content;
    std::size_t size; // bytes of content, so that a NUL can be part of it
    std::int32_t control;
    std::vector<std::vector<float>> colors;
    // Log lines after the control line and "before read colors".
    std::vector<std::string> colorLines;
    friend void PrintTo(const SettingsCase& row, std::ostream* out) { *out << row.what; }
};

#define BYTES(text) text, sizeof(text) - 1

inline const std::vector<SettingsCase>& settingsCases() {
    static const std::vector<SettingsCase> cases = {
        {"file missing", nullptr, 0, 0, {}, {}},
        {"directory in the file's place", "<dir>", 0, 0, {}, {}},
        {"empty", BYTES(""), 0, {}, {}},
        {"whitespace only", BYTES(" \n\t\r\n  \n"), 0, {}, {}},
        {"first token not a number", BYTES("toggle=86\n"), 0, {}, {}},
        {"byte-order mark", BYTES("\xEF\xBB\xBF" "86\n255 0 0 1.5\n"), 0, {}, {}},
        {"control id alone, no line end", BYTES("86"), 86, {}, {}},
        {"negative control id", BYTES("-1\n"), -1, {}, {}},
        {"control id above the range", BYTES("2147483648 255 0 0 1.5"), 2147483647, {}, {}},
        {"control id below the range", BYTES("-2147483649 255 0 0 1.5"), INT32_MIN, {}, {}},
        {"two groups on lines",
         BYTES("86\n255 0 0 1.5\n0 0 255 1.5\n"),
         86,
         {{255, 0, 0, 1.5f}, {0, 0, 255, 1.5f}},
         {"color r:255.000 g:0.000 b:0.000 scale:1.500", "color r:0.000 g:0.000 b:255.000 scale:1.500"}},
        {"two groups on one line, tabs",
         BYTES("86\t255 0 0 1.5 \t 0 0 255 1.5"),
         86,
         {{255, 0, 0, 1.5f}, {0, 0, 255, 1.5f}},
         {"color r:255.000 g:0.000 b:0.000 scale:1.500", "color r:0.000 g:0.000 b:255.000 scale:1.500"}},
        {"last group with no line end", BYTES("86\n1 2 3 4"), 86, {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
        {"trailing blank lines", BYTES("86\n1 2 3 4\n\n\n  \n"), 86, {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
        {"seven numbers: the last three dropped", BYTES("86 1 2 3 4 5 6 7\n"), 86, {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
        {"commas", BYTES("86, 255, 0, 0, 1.5\n"), 86, {}, {}},
        {"86.5 shifts the groups by one number",
         BYTES("86.5\n255 0 0 1.5\n0 0 255 1.5\n"),
         86,
         {{0.5f, 255, 0, 0}, {1.5f, 0, 0, 255}},
         {"color r:0.500 g:255.000 b:0.000 scale:0.000", "color r:1.500 g:0.000 b:0.000 scale:255.000"}},
        {"a word among the colours ends reading",
         BYTES("86\n1 2 3 4\n5 red 7 8\n9 10 11 12\n"),
         86,
         {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
        {"a float too large ends reading", BYTES("86\n1 2 3 4\n1e39 0 0 1\n"), 86, {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
        {"values kept unchanged", BYTES("86\n-10 1000 255 0\n"), 86, {{-10, 1000, 255, 0}},
         {"color r:-10.000 g:1000.000 b:255.000 scale:0.000"}},
        {"signs, fractions and exponents", BYTES("+7 2.55e2 -0.5 .25 1.5E+0\n"), 7,
         {{255, -0.5f, 0.25f, 1.5f}}, {"color r:255.000 g:-0.500 b:0.250 scale:1.500"}},
        {"a NUL byte ends reading", BYTES("86 1 2 3 4 5\0 6 7 8"), 86, {{1, 2, 3, 4}},
         {"color r:1.000 g:2.000 b:3.000 scale:4.000"}},
    };
    return cases;
}

#undef BYTES

// Puts a case's Plumewake.ini in the working directory: no file for null content, a directory
// for "<dir>", else exactly `size` bytes of `content`.
inline void placeSettingsFile(const char* content, std::size_t size) {
    std::filesystem::remove_all("Plumewake.ini");
    if (content && std::string(content) == "<dir>") {
        std::filesystem::create_directory("Plumewake.ini");
    } else if (content) {
        writeBytes("Plumewake.ini", std::string(content, size));
    }
}

// The stored groups, each as r, g, b, scale.
inline std::vector<std::vector<float>> storedColors() {
    std::vector<std::vector<float>> colors;
    for (const SmokeColor& color : smokeColors) {
        colors.push_back({color.r, color.g, color.b, color.scale});
    }
    return colors;
}

// The log lines that the globals call for: the control line, the marker, one line per stored group.
inline std::vector<std::string> logLinesOfGlobals() {
    std::vector<std::string> colorLines;
    for (const SmokeColor& color : smokeColors) {
        colorLines.push_back(logText::color(color.r, color.g, color.b, color.scale));
    }
    return logText::startUp(toggleControl, colorLines);
}

// The log lines that a case's file must give, in order.
inline std::vector<std::string> expectedLogLines(const SettingsCase& row) {
    return logText::startUp(row.control, row.colorLines);
}

// An oracle for the plug-in's reader: the same steps (the control id, then groups of four until an
// extraction fails) written again with the library's own extraction in the classic locale, which
// glibc makes exact at any length. It is a second reader on purpose, not a call of the plug-in's:
// the fuzzer and the reading check compare the two, so a fault in the settings locale's reading
// shows as a difference instead of two calls of one reader agreeing on it. Keep it this plain.
struct LibraryReading {
    std::int32_t control = 0;
    std::vector<SmokeColor> colors;
};

inline LibraryReading oracleRead(const std::string& text) {
    std::istringstream input(text);
    input.imbue(std::locale::classic());
    LibraryReading reading;
    input >> reading.control;
    while (!input.fail()) {
        SmokeColor color;
        input >> color.r >> color.g >> color.b >> color.scale;
        if (!input.fail()) {
            reading.colors.push_back(color);
        }
    }
    return reading;
}
