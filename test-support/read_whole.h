// Whether the plug-in reads a settings text whole: the repair's promise, which its tests and the
// checker's fuzzer hold it to alike.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "tools/check/reading.h"

// True when reading ends at the text's end and not inside a group, and every item written in the
// text was read as a number: the control id and four numbers for each group. Counting the items
// apart from the trace is what catches a number that is in the file but never reaches the reader.
inline bool readWhole(const std::string& text) {
    const Trace trace = traceExtractions(text);
    std::istringstream items(text);
    std::size_t written = 0;
    for (std::string item; items >> item;) {
        ++written;
    }
    return trace.numbers.back().begin >= text.size() && numbersReadInGroup(trace) == 0 &&
           written == numbersUsed(trace);
}
