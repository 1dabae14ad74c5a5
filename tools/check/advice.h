// What the checker tells a player about a file: why reading stopped, and notes on what the
// plug-in made of it that a player may not expect. Its twin is the report in
// colors-page/report.js, held to the same words by the cases in tools/check/cases, which
// check_test and the page's colors_page_cases both read.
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

// In a file laid out one group per line, the first line (but the last) whose numbers are not a
// whole number of groups, and how every group after it takes its numbers shifted; empty when there
// is none.
std::string noteOnLineCounts(const std::string& text);

// Files beside a missing settings file whose names are near "Plumewake.ini", and what to do.
std::vector<std::string> nearNames(const std::string& path);

// For a settings file that is there: the files beside it with names near its own (Plumewake.ini.txt,
// Plumewake (1).ini), each a line saying that the plug-in never reads it. Backups are left out.
std::vector<std::string> namesBeside(const std::string& path);

// Whether a file of this name is one the plug-in reads.
bool isThePluginsName(const std::string& path);
