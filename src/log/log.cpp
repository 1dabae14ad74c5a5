#include "log/log.h"

#include <cstdio>
#include <new>

std::ofstream logStream;
char* formatBuffer = nullptr;

namespace {

constexpr std::size_t formatBufferSize = 256;

// Releases the last text and takes a fresh block; formatBuffer is null when none was obtained.
char* renewFormatBuffer() {
    delete[] formatBuffer;
    formatBuffer = new (std::nothrow) char[formatBufferSize];
    return formatBuffer;
}

} // namespace

void openLog() {
    // Opening a stream that is already open fails and sets failbit, so the old file gets no more lines.
    logStream.open("Plumewake.log");
}

void logLine(const char* text) {
    logStream << (text ? text : "") << "\n";
    logStream.flush();
}

const char* formatValue(const char* format, std::int32_t value) {
    char* block = renewFormatBuffer();
    if (block) {
        std::snprintf(block, formatBufferSize, format, value);
    }
    return block;
}

void logValue(const char* format, std::int32_t value) {
    logLine(formatValue(format, value));
}

void logColor(float r, float g, float b, float scale) {
    char* block = renewFormatBuffer();
    if (block) {
        // MinGW's libstdc++ selects its own stdio here, which prints every digit of a large float.
        std::snprintf(block, formatBufferSize, "color r:%5.3f g:%5.3f b:%5.3f scale:%5.3f",
                      static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
                      static_cast<double>(scale));
    }
    logLine(block);
}
