// Turns what a player meant into a settings file that the plug-in reads whole: the marks, encodings,
// comments, words and number spellings that stop its reading, each change listed for the player.
// The colour page runs this repair too, in its WebAssembly build; both run the table in
// tools/check/repairs.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// What the repair made of a number the player wrote, at its place in the text it repaired: the
// only ways a digit of the player's may leave the file.
struct KeptNumber {
    enum Rule {
        asWritten,    // the same spelling, full-width characters made half-width
        hexNumber,    // 0x56 as 86
        hexColor,     // #FF0000 as 255 0 0
        decimalComma, // 1,5 as 1.5
        wholeControl, // the control id 86.0 as 86
        dashedMinus,  // an en-dash or a minus sign before digits as -
        listMarker,   // 1) or 1. at a line's start, a list's numbering rather than a colour
        playersChoice // a note the player chose to drop
    };
    std::size_t begin = 0; // in Repair::text
    std::size_t end = 0;
    Rule rule = asWritten;
    std::vector<std::string> numbers; // as the repaired file holds them, in order
};

// A comment or section name holding digits: a note, or colours the player marked out? Only the
// player can say.
struct MarkedNumbers {
    std::size_t line = 0;
    std::size_t column = 0; // of the mark
    std::string numbers;    // what keeping them as colours would write
};

// The player's answers, by line: true keeps the marked numbers as colours, false drops the note.
using RepairChoices = std::map<std::size_t, bool>;

struct Repair {
    bool written = false;             // bytes holds a file that keeps every number the player wrote
    std::string bytes;                // the repaired file; empty when nothing can be written
    std::vector<std::string> changes; // "line L, column C: what was changed" ("would change" when
                                      // refused), in file order
    std::size_t changeCount = 0;      // all of them, the ones not kept in changes included
    std::string refusal;              // why nothing can be written; empty when written
    std::string text;                 // the file decoded, as the changes' lines and columns count
    std::vector<KeptNumber> kept;     // every number the player wrote, in order
    std::vector<MarkedNumbers> asked; // when these alone stand in the way, the choice to offer
};

// Repairs the file's bytes; never writes a file that loses a number the player wrote. Keeps the
// first `listed` changes in words and counts them all.
Repair repairSettings(const std::string& bytes, const RepairChoices& choices = {},
                      std::size_t listed = static_cast<std::size_t>(-1));

// Whether a repair keeps every number the player wrote: each digit of text lies in one of kept,
// in order; each kept number has the value written there, changed only by its listed rule; and
// the repaired bytes hold those numbers and no other. Empty when it does, else the first number
// lost or changed, "line L, column C: ..." in the player's words.
std::string lostNumber(const std::string& text, const std::vector<KeptNumber>& kept, const std::string& repaired);

// Whether a repair is worth offering: it would write the file changed, or only the player's choice
// stands in its way.
bool repairApplies(const Repair& repair);

// A marked text with numbers in words: where it is and what it is, and the two answers to offer.
struct ChoiceWords {
    std::string about; // "line L, column C: this is marked as a note, yet it holds numbers."
    std::string keep;  // "keep "255 0 0 1.5" on line L as colours"
    std::string drop;  // "drop line L as a note"
};
ChoiceWords choiceWords(const MarkedNumbers& marked);

// The question that asks the player about one marked text with numbers, and the answer to it
// read from a line: 1 keep as colours, 0 drop as a note, -1 leave the file as it is.
std::string choiceQuestion(const MarkedNumbers& marked);
int choiceAnswer(std::istream& answers);
