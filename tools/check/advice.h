// What the checker tells a player about a file: why reading stopped, and notes on what the
// plug-in made of it that a player may not expect. The colour page says the same, from this very
// code built to WebAssembly.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/check/reading.h"

// Why the extraction at the end of the trace could not read a number there, in one paragraph.
std::string whyNoNumber(const std::string& text, const Trace& trace);

// A character at position that stops the reading, named as a player sees it, with its bytes
// beside the name; empty when it is none that has a name.
std::string namedCharacter(const std::string& text, std::size_t position);

// Notes on the numbers the plug-in read: numbers written together, a line with a number too few or
// too many in a file laid out one group per line, colours written from 0 to 1. One line each.
std::vector<std::string> notesOnTheNumbers(const std::string& text, const Trace& trace);
