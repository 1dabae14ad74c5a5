// The diagnostic log, Plumewake.log: one flushed line per event, the player's only trace.
#pragma once

#include <cstdint>
#include <fstream>

// Closed at load; good after a successful openLog, and once not good it stays so.
extern std::ofstream logStream;

// The last formatted text, a 256-byte heap block replaced by every formatting step; null at load.
extern char* formatBuffer;

// Creates or empties Plumewake.log in the working directory. A failure is silent: later lines drop.
void openLog();

// Writes the text, "\n" and a flush.
void logLine(const char* text);

// Formats one integer ("%i" or "%u") into a fresh formatBuffer; null when no block was obtained.
const char* formatValue(const char* format, std::int32_t value);

// formatValue, then the text as one line (an empty line when there is no text).
void logValue(const char* format, std::int32_t value);

// The line "color r:%5.3f g:%5.3f b:%5.3f scale:%5.3f", formatted through formatBuffer.
void logColor(float r, float g, float b, float scale);
