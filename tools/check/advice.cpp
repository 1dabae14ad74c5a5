/*
 * Turns the outcome of a read into sentences for the player: one paragraph on why reading stopped,
 * and a list of notes on numbers that were read but may surprise. whyNoNumber takes the last,
 * failed extraction of the trace and tries explanations from the most specific to the most
 * general, returning early on those that settle the matter. It leans on namedCharacter for single
 * characters and on small helpers for colours and numbers in hexadecimal. notesOnTheNumbers works
 * from the trace, from the raw text line by line, and from the global smokeColors, so the reader
 * must have filled that for the same text first.
 */
#include "tools/check/advice.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>

namespace {

// The "C" locale for the character tests below, so that what counts as a letter does not change
// with the global locale: a byte of 0x80 or above is never one.
const std::locale& classic() {
    static const std::locale locale = std::locale::classic();
    return locale;
}

// Two bytes per character, as editors save "Unicode": a mark FF FE or FE FF, or ASCII with a NUL
// byte beside each character.
bool looksLikeUtf16(const std::string& text) {
    // A text shorter than two bytes simply compares unequal, so an empty file needs no test of its
    // own.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        return true;
    }
    // The first 32 bytes at most are sampled. Fewer than two pairs prove nothing, since one stray
    // zero byte would be enough to pass.
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, 16);
    if (pairs < 2) {
        return false;
    }
    // Each sampled pair must have its NUL on the same side and something else on the other: 38 00
    // 36 00 ("86") keeps oddNul, 00 38 00 36 keeps evenNul. A run of zero bytes clears both, so it
    // is not taken for UTF-16.
    bool evenNul = true;
    bool oddNul = true;
    for (std::size_t i = 0; i < pairs; ++i) {
        const char even = text[2 * i];
        const char odd = text[2 * i + 1];
        evenNul = evenNul && even == '\0' && odd != '\0';
        oddNul = oddNul && odd == '\0' && even != '\0';
    }
    return evenNul || oddNul;
}

// The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F is where
// char is signed.
bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A colour as #RRGGBB, in decimal as the file wants it: "255 0 0"; empty when it is none.
std::string decimalFromHexColor(const std::string& word) {
    // The length is tested first because the range up to begin() + 7 must exist. An eighth
    // character has to be whitespace, so #FF00001 is not cut down to a colour.
    if (word.size() < 7 || word[0] != '#' || !std::all_of(word.begin() + 1, word.begin() + 7, isHexDigit) ||
        (word.size() > 7 && !isSpace(word[7]))) {
        return {};
    }
    std::string decimal;
    // Takes two digits at a time: #FF8000 gives FF, 80 and 00, so "255 128 0". The digits were
    // checked above, so stoi cannot throw.
    for (std::size_t i = 1; i < 7; i += 2) {
        decimal += (i > 1 ? " " : "") + std::to_string(std::stoi(word.substr(i, 2), nullptr, 16));
    }
    return decimal;
}

// The end of a short plain decimal at position (a sign, digits, a point; at most 20 characters,
// no exponent) that ends at whitespace or at end, or position when there is none. The stream
// reads every such item whole and in range, so it needs no extraction of its own.
std::size_t plainDecimalEnd(const std::string& text, std::size_t position, std::size_t end) {
    // The comparison adds 1 to step over a sign. Position must lie before end, as it does for the
    // caller's loop.
    std::size_t at = position + (text[position] == '+' || text[position] == '-');
    bool digits = false;
    bool point = false;
    // The scan gives up at the 21st character, so that a huge item costs no more than a short one
    // here; such an item goes to the stream instead.
    for (; at < end && at - position <= 20 && !isSpace(text[at]); ++at) {
        if (text[at] >= '0' && text[at] <= '9') {
            digits = true;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            return position;
        }
    }
    // At least one digit is required, so "-", "." and "+." yield position, which the caller takes
    // as "not plain". "5." and ".5" both pass.
    return digits && at - position <= 20 && (at == end || isSpace(text[at])) ? at : position;
}

// The numbers in text[begin, end), or -1 when it holds something that is not a number.
int numbersInLine(const std::string& text, std::size_t begin, std::size_t end) {
    int count = 0;
    // nextNonSpace is not told where the line ends and may land in a later line; at < end then
    // stops the loop. The count goes up in the loop header, so the continue below counts its
    // number too.
    for (std::size_t at = nextNonSpace(text, begin); at < end; at = nextNonSpace(text, at), ++count) {
        const std::size_t plain = plainDecimalEnd(text, at, end);
        if (plain > at) {
            at = plain;
            continue;
        }
        // A number holds no whitespace, so the extraction on the rest of the line stops where it
        // would on the item alone; a long item that is no number is never scanned to its end.
        TextBuffer rest(text.data() + at, end - at);
        std::istream number(&rest);
        number.imbue(readingLocale());
        float value = 0;
        // A number out of range for a float fails here as well, so a line with 1e99 in it counts
        // as -1, not as one number fewer.
        if (!(number >> value)) {
            return -1;
        }
        at += rest.position();
        // Text directly after the number spoils the whole line: 1.5.2 reads as 1.5 and stops at
        // the second point, so the line gives -1 and no count is guessed.
        if (at < end && !isSpace(text[at])) {
            return -1;
        }
    }
    return count;
}

// "one number", "two numbers"...; figures from ten on.
std::string inWords(int count) {
    static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // The range test keeps the index inside the ten words; any other count is written in figures.
    const std::string amount = count >= 0 && count < 10 ? words[count] : std::to_string(count);
    return amount + (count == 1 ? " number" : " numbers");
}

// In a file laid out one group per line, the first line (but the last) whose numbers are not a
// whole number of groups, and how every group after it takes its numbers shifted; empty when there
// is none. One pass, keeping only the line before.
std::string noteOnLineCounts(const std::string& text) {
    std::size_t lines = 0;     // that hold text
    bool fullLine = false;     // a line of exactly one group
    bool decided = false;      // the note below is the answer, whatever the later lines hold
    std::string note;
    std::pair<std::size_t, int> previous; // line number, numbers in it
    std::size_t number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        // Blank lines are numbered too, so that the note gives the line an editor shows; the
        // counter lines leaves them out.
        ++number;
        if (nextNonSpace(text, begin) < end) {
            std::pair<std::size_t, int> current(number, numbersInLine(text, begin, end));
            if (lines == 0) {
                // Without a number to start the first line there is no control id to set apart,
                // and so no layout to judge.
                if (current.second < 1) {
                    return {};
                }
                // "86" alone leaves 0 and "86 255 0 0 1" leaves 4: both are whole numbers of
                // groups, so either start is accepted.
                current.second -= 1; // the control id
            }
            fullLine = fullLine || current.second == 4;
            if (lines > 0 && !decided) {
                const int count = previous.second;
                // Settles on no note: a line with something other than numbers cannot be counted,
                // and a first line such as "86 255" shows that the file is not laid out by groups.
                if (count < 0 || current.second < 0 || (lines == 1 && count % 4 != 0)) {
                    decided = true;
                } else if (count % 4 != 0) {
                    decided = true;
                    const std::string line = std::to_string(previous.first);
                    const std::string next = std::to_string(current.first);
                    // The count is 1 to 3 here, as a later line that holds text has at least one
                    // number or is -1. With 2 the note speaks of the missing "two numbers".
                    if (count < 4) {
                        const std::string missing = inWords(4 - count);
                        note = "Line " + line + " holds " + inWords(count) +
                               ", but a group has four: r, g, b, scale. The plug-in does not read by lines: that group "
                               "takes " + (count == 3 ? std::string("the missing number") : "the missing " + missing) + " from line " + next + ", and every group after it is "
                               "shifted by " + missing + ". Check line " + line + " for a number left out.";
                    } else {
                        // Only the remainder shifts what follows: 5 numbers are one too many, and
                        // 11 are three too many.
                        const std::string extra = inWords(count % 4);
                        note = "Line " + line + " holds " + inWords(count) + ", more than a group of four: r, g, b, "
                               "scale. The plug-in does not read by lines: " + (count % 4 == 1 ? std::string("its last number begins") : "its last " + extra + " begin") + " the next group, "
                               "and every group after it is shifted by " + extra + ". Check line " + line +
                               " for a number too many.";
                    }
                }
            }
            previous = current;
            ++lines;
            // Once decided, the note cannot change, but it is given only when some line has
            // exactly one group and three lines hold text. Until then the scan goes on, as a later
            // line may still meet both conditions.
            if (decided && fullLine && lines >= 3) {
                return note;
            }
        }
        begin = end + 1;
    }
    return lines >= 3 && fullLine ? note : std::string();
}

// "0x56 is a hexadecimal number: write 86." when the text at position continues a 0 into one.
std::string hexadecimal(const std::string& text, const std::string& runOnFrom, std::size_t position) {
    // Only a bare 0, signed or not, can start a hexadecimal number, so 10x5 is left to the other
    // explanations. Position is where the x stands.
    if ((runOnFrom != "0" && runOnFrom != "-0" && runOnFrom != "+0") || position + 1 >= text.size() ||
        (text[position] != 'x' && text[position] != 'X')) {
        return {};
    }
    std::size_t end = position + 1;
    // Takes at most eight digits, so the value fits stoull with room to spare; a ninth digit is
    // left standing and makes the next test refuse the item.
    while (end < text.size() && isHexDigit(text[end]) && end - position <= 8) {
        ++end;
    }
    // Refuses "0x" without digits and an item that goes on with something else, such as 0x5G.
    if (end == position + 1 || (end < text.size() && !isSpace(text[end]))) {
        return {};
    }
    // For 0x56, "0" and "x56" are joined again for display, and 56 becomes 5 * 16 + 6 = 86. A
    // minus is carried over to the decimal; a plus is dropped.
    const std::string written = runOnFrom + text.substr(position, end - position);
    const std::string decimal = (runOnFrom[0] == '-' ? "-" : "") +
                                std::to_string(std::stoull(text.substr(position + 1, end - position - 1), nullptr, 16));
    return written + " is a hexadecimal number: write " + decimal + ".";
}

} // namespace

// Compares the bytes at position with the UTF-8 sequences of characters that often slip into such
// a file. Position must be the start of a character: a byte from the middle of one could match
// wrongly, as a lone A0 does.
std::string namedCharacter(const std::string& text, std::size_t position) {
    // Zero stands in for a third byte past the end, which lies outside the range tested below.
    const unsigned char third = position + 2 < text.size() ? static_cast<unsigned char>(text[position + 2]) : 0;
    if (text[position] == '\0') {
        return "A zero byte: the file is damaged or not plain text.";
    }
    // EF BC 8B to 8E are the full-width plus, comma, minus and point, and 90 to 99 the digits 0 to
    // 9. 8F, the full-width slash between them, is left out.
    if (text.compare(position, 2, "\xEF\xBC") == 0 && third >= 0x8B && third <= 0x99 && third != 0x8F) {
        const std::string character = text.substr(position, 3);
        return std::string(third >= 0x90 ? "The full-width digit " : "The full-width character ") + character + " " +
               byteCodes(character) + " (switch the keyboard to half-width): the plug-in reads only plain digits, "
               "signs and points.";
    }
    if (text.compare(position, 3, "\xE3\x80\x80") == 0) {
        return "A full-width space " + byteCodes(text.substr(position, 3)) + " (switch the keyboard to half-width): "
               "between numbers the plug-in takes only plain spaces, tabs and line breaks.";
    }
    // UTF-8 writes this space as C2 A0, single-byte Western encodings as A0 alone. The length
    // found decides how many bytes the message shows.
    const std::size_t nonBreaking = text.compare(position, 2, "\xC2\xA0") == 0 ? 2
                                    : static_cast<unsigned char>(text[position]) == 0xA0 ? 1
                                                                                          : 0;
    if (nonBreaking > 0) {
        return "A non-breaking space " + byteCodes(text.substr(position, nonBreaking)) + ", often copied from a web "
               "page: between numbers the plug-in takes only plain spaces, tabs and line breaks.";
    }
    if (text[position] == '"' || text[position] == '\'') {
        return "Quotes around a number: the file takes numbers without quotes, such as 255, not \"255\".";
    }
    // Near the end of the text this is shorter than three bytes and then equals none of the
    // sequences below.
    const std::string three = text.substr(position, 3);
    if (three == "\xE2\x80\x98" || three == "\xE2\x80\x99" || three == "\xE2\x80\x9C" || three == "\xE2\x80\x9D") {
        return "Curly quotes " + three + " " + byteCodes(three) + " around a number, as a word processor types "
               "quotes: the file takes numbers without quotes, such as 255, not \"255\".";
    }
    // The second byte tells the two apart: 80 in the en-dash, 88 in the mathematical minus sign.
    if (three == "\xE2\x80\x93" || three == "\xE2\x88\x92") {
        return std::string(three[1] == '\x80' ? "An en-dash " : "A minus sign ") + three + " " + byteCodes(three) +
               ", as a word processor or a web page writes a minus: the plug-in takes only the plain minus sign "
               "-, as in -10.";
    }
    // Only the byte codes are shown, since the character itself would leave a gap that nobody can
    // see.
    if (three == "\xE2\x80\x8B" || three == "\xE2\x80\x8C" || three == "\xE2\x80\x8D" || three == "\xE2\x81\xA0") {
        return "A zero-width space or joiner " + byteCodes(three) + ", an invisible character often copied from a web "
               "page or a chat: the plug-in cannot read past it. Delete it (the cursor seems to stop there).";
    }
    if (three == "\xEF\xBB\xBF") {
        return "A byte-order mark " + byteCodes(three) + " in the middle of the file, three invisible bytes left "
               "where a file was pasted or joined: the plug-in cannot read past it. Delete it.";
    }
    // A hyphen or asterisk is a bullet only as the very first character of a line with whitespace
    // after it, so the minus of -10 is not mistaken for one.
    const bool lineStart = position == 0 || text[position - 1] == '\n';
    if (three == "\xE2\x80\xA2" ||
        (lineStart && (text[position] == '-' || text[position] == '*') && position + 1 < text.size() &&
         isSpace(text[position + 1]))) {
        return "A list bullet " + (three == "\xE2\x80\xA2" ? three : text.substr(position, 1)) +
               " at the start of a line, as a list copied from a document has: the file holds only numbers, "
               "without list marks.";
    }
    // F0 9F opens the four-byte characters U+1F000 to U+1FFFF. The second test makes sure that all
    // four bytes are there and can be shown before they are copied into the message.
    if (text.compare(position, 2, "\xF0\x9F") == 0 && shownCharacterAt(text, position) == 4) {
        return "An emoji " + text.substr(position, 4) + ": the file holds only numbers.";
    }
    if (text[position] == '%') {
        return "A percent sign: colours are numbers from 0 to 255, not percentages: write 255 for 100%.";
    }
    if (text[position] == '/') {
        return "A slash: write the numbers with spaces between them, such as 255 0 0, not 255/0/0.";
    }
    // Empty is an answer too: whyNoNumber tests for it and falls back on a general sentence.
    return {};
}

// The trace must end in a failed extraction that begins inside the text; the caller handles a stop
// at the end of the text itself. Tests on the whole file come first, then those on the item, then
// the general chain, and the order decides which explanation wins.
std::string whyNoNumber(const std::string& text, const Trace& trace) {
    const Extraction& failed = trace.numbers.back();
    const bool atControl = colorNumbersTried(trace) == 0;
    const std::string word = wordAt(text, failed.begin);
    const char first = text[failed.begin];
    // Comes before everything else, because in such a file the first failure is often just a zero
    // byte, and naming that would hide the real cause.
    if (looksLikeUtf16(text)) {
        return "The file is saved as Unicode (UTF-16), two bytes for every character, which the plug-in "
               "cannot read. Save it again as plain text: in Notepad, choose the encoding \"ANSI\" or "
               "\"UTF-8\" in the Save As window, not \"Unicode\" or \"UTF-16\".";
    }
    if (atControl && failed.begin == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return "The file begins with a byte-order mark, three invisible bytes that some editors "
               "write at the start of a file saved as UTF-8. Save it again as plain text without "
               "a byte-order mark (\"ANSI\" or \"UTF-8\", not \"UTF-8 with BOM\").";
    }
    if (atControl && failed.begin == 0 && text.compare(0, 5, "{\\rtf") == 0) {
        return "This is a rich-text document, as WordPad saves by default, not plain text: the plug-in cannot "
               "read it. Save it again as plain text (in WordPad: Save as > Plain text document).";
    }
    // Eight bytes are the colour and the one after it, which must be whitespace. This has to
    // precede the test for '#' below, which would call the colour a comment.
    const std::string hex = decimalFromHexColor(text.substr(failed.begin, 8));
    if (!hex.empty()) {
        return "This is a colour in hexadecimal, but the file takes a colour as three decimal numbers "
               "from 0 to 255: write " + text.substr(failed.begin, 7) + " as " + hex + ".";
    }
    // Text run on from the number before it, as in 86e1 or 1.5x; shown shortened when long.
    std::string runOnFrom;
    std::string runOnShown;
    // When the control id itself failed there is no extraction before it; past that point the
    // trace holds at least two, so the index below is valid.
    if (!atControl && (std::isalnum(first, classic()) || first == '.' || first == ',')) {
        const Extraction& previous = trace.numbers[trace.numbers.size() - 2];
        if (previous.end == failed.begin) {
            // One byte more than is ever shown is kept, so that a size above shownBytes reveals a
            // longer number without copying all of it.
            runOnFrom = text.substr(previous.begin, std::min(previous.end - previous.begin, shownBytes + 1));
            runOnShown = shortened(text, previous.begin, previous.end);
        }
    }
    // Must run before the control id message: for 0x56 at the start, that one would only say that
    // 0 was read and x56 was not.
    const std::string hexNumber = hexadecimal(text, runOnFrom, failed.begin);
    if (!hexNumber.empty()) {
        return hexNumber;
    }
    // Exactly one colour number tried means the failure stands right behind the control id: 86e1
    // gives 86 and then cannot read e1. A comma is left to the tests below.
    if (!runOnFrom.empty() && colorNumbersTried(trace) == 1 && first != ',') {
        return "The control id must be a whole number: the plug-in reads " + runOnShown +
               " as the control id and then cannot read " + inQuotes(word) + " as a colour number.";
    }
    // A decimal comma, as in 1,5: a number before it, only digits after it.
    if (first == ',' && !runOnFrom.empty() && runOnFrom.size() <= shownBytes && colorNumbersTried(trace) > 1 &&
        word.size() > 1 &&
        std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // For 1,5 the number before is "1" and the word ",5", so the advice turns "1,5" into
        // "1.5". In 255,0,0 the word ",0,0" holds a second comma, which fails the digit test, and
        // the comma is explained as a separator instead.
        const std::string written = runOnFrom + word;
        std::string fixed = written;
        std::replace(fixed.begin(), fixed.end(), ',', '.');
        return "A decimal comma: the plug-in reads " + inQuotes(runOnFrom) + " and stops at the comma. "
               "Write " + fixed + ", with a point, not " + written + ".";
    }
    // The first match wins. A key such as smoke=86 also begins with a letter, so the search for
    // '=' has to stand before the test for a word.
    std::string why;
    if (failed.clamped && atControl) {
        why = "The control id is outside the range -2147483648 to 2147483647.";
    } else if (failed.clamped) {
        // The extraction was clamped, so it was a well-formed number beyond the range of a float,
        // not unreadable text.
        why = "The number is too large: colours and scales must lie between about -3.4e38 and 3.4e38.";
    } else if (failed.end > failed.begin && namedCharacter(text, failed.begin).empty()) {
        // Characters were consumed without making a number, as with a sign that no digit follows.
        // One that namedCharacter knows, such as a list bullet, is left for its fuller message
        // further down.
        why = "This is not a complete number.";
    } else if (first == ',') {
        why = "A comma: numbers are separated by spaces, tabs or line breaks only, never by commas.";
    } else if (first == '#' || first == ';' || text.compare(failed.begin, 2, "//") == 0) {
        why = "This looks like a comment, but the file cannot hold comments: only numbers.";
    } else if (first == '[') {
        why = "This looks like a section name, but the file has no sections: only numbers.";
    } else if (word.find('=') != std::string::npos) {
        why = "This looks like a key, but the file has no keys: only numbers, in a fixed order.";
    } else if (std::isalpha(first, classic())) {
        why = "This is a word, but the file holds only numbers: no names, keys or comments.";
    } else if (!namedCharacter(text, failed.begin).empty()) {
        why = namedCharacter(text, failed.begin);
    } else {
        why = "A number cannot begin with this character; it begins with a digit, a sign or a "
              "decimal point.";
    }
    // Shows where the item really starts: for 1.5x the player sees one word, while reading failed
    // only at the x.
    if (!runOnFrom.empty() && first != ',') {
        why += " It follows " + runOnShown + " with no space between.";
    }
    return why;
}

// The notes come in a fixed order: numbers run together, uneven lines, then colours that look
// scaled from 0 to 1. An empty list means there is nothing to remark on.
std::vector<std::string> notesOnTheNumbers(const std::string& text, const Trace& trace) {
    std::vector<std::string> notes;
    // Numbers written together that the reader takes as two, such as the control id 86.5.
    for (const RunTogether& pair : trace.runTogether) {
        // Index 1 is the number right after the control id. 86.5 is read as 86 and .5, which
        // shifts all the groups, so it gets a stronger note than a pair further on.
        if (pair.index == 1) {
            const std::string before = text.substr(pair.before.begin, std::min(pair.before.end - pair.before.begin, shownBytes));
            const std::string after = text.substr(pair.after.begin, std::min(pair.after.end - pair.after.begin, shownBytes));
            // Both halves must be short to be shown as typed; the copies above are cut at
            // shownBytes and would otherwise pass for the whole number.
            const bool isShort = pair.before.end - pair.before.begin <= shownBytes &&
                                 pair.after.end - pair.after.begin <= shownBytes;
            notes.push_back("The control id " + (isShort ? before + after : shortened(text, pair.before.begin, pair.after.end)) +
                            " is not a whole number: the plug-in reads " +
                            (isShort ? before : shortened(text, pair.before.begin, pair.before.end)) +
                            " as the control id and " +
                            (isShort ? after : shortened(text, pair.after.begin, pair.after.end)) +
                            " as the first colour number, so every colour group after it is shifted by one number.");
        } else {
            notes.push_back("At " + where(pair.after) + ", " + shortened(text, pair.after.begin, pair.after.end) +
                            " follows " + shortened(text, pair.before.begin, pair.before.end) +
                            " with no space between: the plug-in reads them as two numbers.");
        }
    }
    // runsTogether counts all the places, while runTogether keeps only the first few. With 499999
    // places and 10 kept, the note says 499989 more.
    if (trace.runsTogether > trace.runTogether.size()) {
        notes.push_back("Numbers follow one another with no space between in " +
                        std::to_string(trace.runsTogether - trace.runTogether.size()) +
                        " more places, not listed here.");
    }
    const std::string lineCounts = noteOnLineCounts(text);
    if (!lineCounts.empty()) {
        notes.push_back(lineCounts);
    }
    // The groups the trace read are the plug-in's, as the caller has made sure.
    bool fromZeroToOne = !smokeColors.empty();
    // A file of nothing but black also lies between 0 and 1, so at least one number above zero is
    // needed before the note makes sense.
    bool aboveZero = false;
    for (const SmokeColor& color : smokeColors) {
        // The scale is left out, since a small scale says nothing about how the colours were
        // written.
        for (float value : {color.r, color.g, color.b}) {
            fromZeroToOne = fromZeroToOne && value >= 0 && value <= 1;
            aboveZero = aboveZero || value > 0;
        }
    }
    if (fromZeroToOne && aboveZero) {
        notes.push_back("Every colour number lies between 0 and 1, while the sample file uses 0 to 255 for "
                        "each of red, green and blue. The plug-in passes the numbers to the game as they "
                        "stand; the checker does not judge them.");
    }
    return notes;
}
