#include "tools/check/repair.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <sstream>

#include "settings/settings.h"
#include "tools/check/advice.h"
#include "tools/check/reading.h"

// The colour page repairs with this very code, built to WebAssembly; the table in
// tools/check/repairs holds both builds to the same bytes and the same words.
namespace {

// The changes counted, the first `kept` of them in words: a file of millions keeps no more than
// a report lists.
struct Changes {
    std::vector<std::string> listed;
    std::size_t count = 0;
    std::size_t kept = static_cast<std::size_t>(-1);
    void push_back(std::string change) {
        if (count++ < kept) {
            listed.push_back(std::move(change));
        }
    }
    // A change placed before others already counted, as the reading found it later.
    void insert(std::size_t index, std::string change) {
        if (index < listed.size() || (index == listed.size() && count < kept)) {
            listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(index), std::move(change));
            if (listed.size() > kept) {
                listed.pop_back();
            }
        }
        ++count;
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

struct Context {
    Changes changes;
    std::string refusal;
    std::size_t line = 1;
    std::vector<KeptNumber> kept;
    std::vector<KeptNumber> unanswered; // marked numbers the player has not chosen for yet
    std::vector<MarkedNumbers> asked;
    const std::string* text = nullptr; // the text repaired, as lines and columns count
};

std::string place(std::size_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Text as the player typed it, as the report quotes the file; a long text shows its first
// shownBytes, cut before a character's continuation bytes, and its length.
std::string shown(const std::string& text) {
    return shortened(text, 0, text.size());
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// A space that the stream does not take as one: its length in bytes, 0 when there is none.
// Windows' own non-breaking space is the single byte A0, when it does not continue a UTF-8 character.
std::size_t oddSpaceAt(const std::string& text, std::size_t i) {
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
        return 2;
    }
    if (text.compare(i, 3, "\xE3\x80\x80") == 0) {
        return 3;
    }
    const auto byte = [&](std::size_t back) { return i >= back ? static_cast<unsigned char>(text[i - back]) : 0; };
    const bool continues = byte(1) >= 0xC0 || (byte(1) >= 0x80 && byte(1) < 0xC0 && byte(2) >= 0xE0);
    return static_cast<unsigned char>(text[i]) == 0xA0 && !continues ? 1 : 0;
}

// Full-width digits, signs, point and comma, as an input method types them, made plain. from, when
// given, gets where each plain character begins in item, and item's size last.
std::string halfWidth(const std::string& item, std::vector<std::size_t>* from = nullptr) {
    std::string plain;
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (from) {
            from->push_back(i);
        }
        const unsigned char third = i + 2 < item.size() ? static_cast<unsigned char>(item[i + 2]) : 0;
        if (item.compare(i, 2, "\xEF\xBC") == 0 && third >= 0x8B && third <= 0x99 && third != 0x8F) {
            plain += static_cast<char>(third - 0x8B + '+');
            i += 2;
        } else {
            plain += item[i];
        }
    }
    if (from) {
        from->push_back(item.size());
    }
    return plain;
}

// A digit as the player may type it: plain, or full-width (EF BC 90 to EF BC 99).
bool digitAt(const std::string& text, std::size_t i) {
    const unsigned char third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    return isDigit(text[i]) || (text.compare(i, 2, "\xEF\xBC") == 0 && third >= 0x90 && third <= 0x99);
}

// A curly quote, single or double, opening or closing, at i.
bool curlyQuoteAt(const std::string& text, std::size_t i) {
    const unsigned char third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    return text.compare(i, 2, "\xE2\x80") == 0 && (third == 0x98 || third == 0x99 || third == 0x9C || third == 0x9D);
}

// A character that takes no room, at i, copied in from a web page or a chat or left where two
// files were joined: zero-width space, non-joiner, joiner, word joiner, a byte-order mark. Its
// length in bytes, 0 when there is none.
std::size_t zeroWidthAt(const std::string& text, std::size_t i) {
    for (const char* invisible : {"\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xE2\x81\xA0", "\xEF\xBB\xBF"}) {
        if (text.compare(i, 3, invisible) == 0) {
            return 3;
        }
    }
    return 0;
}

// The text without its zero-width characters, which change no number's value.
std::string withoutZeroWidth(const std::string& text) {
    std::string seen;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t invisible = zeroWidthAt(text, i);
        seen.append(text, i, invisible > 0 ? 0 : 1);
        i += invisible > 0 ? invisible : 1;
    }
    return seen;
}

std::size_t firstDigit(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (digitAt(text, i)) {
            return i;
        }
    }
    return std::string::npos;
}

bool matchesNumber(const std::string& text) {
    std::size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        i += i < text.size() && (text[i] == '+' || text[i] == '-') ? 1 : 0;
        std::size_t exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponent) {
        }
        if (exponent == 0) {
            return false;
        }
    }
    return i == text.size();
}

bool matchesWhole(const std::string& text) {
    const std::size_t from = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() == from) {
        return false;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool isHexColor(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    for (std::size_t i = 1; i < 7; ++i) {
        if (!isHex(text[i])) {
            return false;
        }
    }
    return true;
}

// A word: a letter, then letters, digits or underscores; it holds a letter outside a to f, or is
// one letter alone (r g b), so that a hexadecimal number such as FF is never taken for one.
bool isWord(const std::string& text) {
    if (text.empty() || !isLetter(text[0])) {
        return false;
    }
    bool beyondHex = text.size() == 1;
    for (char c : text) {
        if (!isLetter(c) && !isDigit(c) && c != '_') {
            return false;
        }
        beyondHex = beyondHex || (isLetter(c) && !isHex(c));
    }
    return beyondHex;
}

// A key such as "toggle=" or "scale:", before a value or alone.
std::size_t keyLength(const std::string& item) {
    const std::size_t sign = item.find_first_of("=:");
    if (sign == std::string::npos || sign == 0 || !isLetter(item[0])) {
        return 0;
    }
    for (std::size_t i = 0; i < sign; ++i) {
        if (!isLetter(item[i]) && !isDigit(item[i]) && item[i] != '_' && item[i] != '.') {
            return 0;
        }
    }
    return sign + 1;
}

std::string lineAndColumn(const std::string& text, std::size_t position) {
    const ReadingStop stop = stopAt(text, position);
    return place(stop.line, stop.column);
}

// One number written the way the file wants it, or a refusal. [begin, end) is where the player
// wrote it, for the record of what became of it.
std::vector<std::string> fixNumber(const std::string& part, std::size_t begin, std::size_t end, const std::string& at,
                                   Context& context, KeptNumber::Rule rule) {
    const auto keep = [&](KeptNumber::Rule how, std::vector<std::string> numbers) {
        context.kept.push_back({begin, end, how, numbers});
        return numbers;
    };
    if (isHexColor(part)) {
        std::string decimal;
        std::vector<std::string> numbers;
        for (std::size_t i = 1; i < 7; i += 2) {
            numbers.push_back(std::to_string(std::stoi(part.substr(i, 2), nullptr, 16)));
            decimal += (i > 1 ? " " : "") + numbers.back();
        }
        context.changes.push_back(at + "wrote the hexadecimal colour " + part + " as " + decimal);
        return keep(KeptNumber::hexColor, numbers);
    }
    const std::size_t sign = !part.empty() && (part[0] == '+' || part[0] == '-') ? 1 : 0;
    if (part.size() > sign + 2 && part.size() <= sign + 10 && part[sign] == '0' &&
        (part[sign + 1] == 'x' || part[sign + 1] == 'X')) {
        bool hex = true;
        for (std::size_t i = sign + 2; i < part.size(); ++i) {
            hex = hex && isHex(part[i]);
        }
        if (hex) {
            const std::string decimal = (part[0] == '-' ? "-" : "") +
                                        std::to_string(std::stoull(part.substr(sign + 2), nullptr, 16));
            context.changes.push_back(at + "wrote the hexadecimal number " + part + " as " + decimal);
            return keep(KeptNumber::hexNumber, {decimal});
        }
    }
    if (matchesNumber(part)) {
        return keep(rule, {part});
    }
    // Named at the character that stops the reading, as the check names it, where it stands as written.
    std::size_t stop = 0;
    while (stop < part.size() && (isDigit(part[stop]) || std::string("+-.eE").find(part[stop]) != std::string::npos)) {
        ++stop;
    }
    const std::size_t position =
        stop < part.size() && context.text->compare(begin, stop + 1, part, 0, stop + 1) == 0 ? begin + stop : begin;
    const std::string named = namedCharacter(*context.text, position);
    context.refusal = (position == begin ? at : lineAndColumn(*context.text, position)) +
                      (named.empty() ? shown(part) + " is not a number, and no repair applies to it."
                                     : named + " No repair applies to " + shown(part) + ".");
    return {};
}

// The numbers an item stands for, with the changes that made them; none for a word or a key.
// begin is where the written item lies in the text; seen maps each of item's characters, and its
// end, to where it was written, zero-width characters having been taken out.
std::vector<std::string> fixItem(const std::string& written, std::size_t begin, const std::vector<std::size_t>& seen,
                                 std::size_t column, Context& context) {
    const std::string at = place(context.line, column);
    std::vector<std::size_t> from;
    std::string item = halfWidth(written, &from);
    if (item != written) {
        context.changes.push_back(at + "wrote the full-width " + shown(written) + " in half-width characters: " + escaped(item));
    }
    std::size_t lead = 0; // characters of the plain item taken off its front
    const bool curly = item.size() >= 6 && (curlyQuoteAt(item, 0) || curlyQuoteAt(item, item.size() - 3)) &&
                       (curlyQuoteAt(item, 0) || item[0] == '"' || item[0] == '\'') &&
                       (curlyQuoteAt(item, item.size() - 3) || item.back() == '"' || item.back() == '\'');
    if (curly) {
        const std::size_t open = curlyQuoteAt(item, 0) ? 3 : 1;
        const std::size_t close = curlyQuoteAt(item, item.size() - 3) ? 3 : 1;
        item = item.substr(open, item.size() - open - close);
        lead = open;
        context.changes.push_back(at + "removed the curly quotes around " + shown(item) +
                                  ", as a word processor types quotes");
    } else if (item.size() >= 2 && (item[0] == '"' || item[0] == '\'') && item.back() == item[0]) {
        item = item.substr(1, item.size() - 2);
        lead = 1;
        context.changes.push_back(at + "removed the quotes around " + item);
    }
    const std::size_t key = keyLength(item);
    if (key > 0) {
        context.changes.push_back(at + "removed the key name " + shown(item.substr(0, key)));
        item.erase(0, key);
        lead += key;
        if (item.empty()) {
            return {};
        }
    }
    if (isWord(item) || item == "=" || item == ":") {
        context.changes.push_back(at + "removed the word " + shown(item));
        return {};
    }
    // Each part, with where it begins and ends in the plain item.
    struct Part {
        std::string text;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Part> parts;
    KeptNumber::Rule rule = KeptNumber::asWritten;
    const std::size_t separator = item.find_first_of(",;");
    const bool dash = item.compare(0, 3, "\xE2\x80\x93") == 0 || item.compare(0, 3, "\xE2\x88\x92") == 0;
    if (dash && item.size() > 3 && (isDigit(item[3]) || item[3] == '.') && separator == std::string::npos) {
        parts.push_back({"-" + item.substr(3), lead, lead + item.size()});
        context.changes.push_back(at + "wrote the " + (item[1] == '\x80' ? "en-dash" : "minus sign") + " of " +
                                  shown(item) + " as a plain minus: " + parts.back().text);
        rule = KeptNumber::dashedMinus;
    } else if (separator == std::string::npos) {
        parts.push_back({item, lead, lead + item.size()});
    } else {
        const std::size_t comma = item.find(',');
        const std::size_t sign = item[0] == '+' || item[0] == '-' ? 1 : 0;
        const bool decimal = item.find(';') == std::string::npos && comma > sign && comma + 1 < item.size() &&
                             matchesWhole(item.substr(0, comma)) && matchesWhole(item.substr(comma + 1)) &&
                             item[comma + 1] != '+' && item[comma + 1] != '-';
        if (decimal) {
            const std::string fixed = item.substr(0, comma) + "." + item.substr(comma + 1);
            context.changes.push_back(at + "wrote the decimal comma of " + item + " as a point: " + fixed);
            parts.push_back({fixed, lead, lead + item.size()});
            rule = KeptNumber::decimalComma;
        } else {
            std::string joined;
            for (std::size_t start = 0; start <= item.size();) {
                std::size_t stop = item.find_first_of(",;", start);
                stop = stop == std::string::npos ? item.size() : stop;
                if (stop > start) {
                    parts.push_back({item.substr(start, stop - start), lead + start, lead + stop});
                    joined += (joined.empty() ? "" : " ") + parts.back().text;
                }
                start = stop + 1;
            }
            const bool commas = item.find(',') != std::string::npos;
            const bool semicolons = item.find(';') != std::string::npos;
            context.changes.push_back(at + "wrote " + shown(item) + " as " + shown(joined) +
                                      ": numbers are separated by spaces, not " +
                                      (commas && semicolons ? "commas or semicolons" : commas ? "commas" : "semicolons"));
        }
    }
    std::vector<std::string> numbers;
    for (const Part& part : parts) {
        for (const std::string& number : fixNumber(part.text, begin + seen[from[part.begin]], begin + seen[from[part.end]],
                                                   at, context, rule)) {
            numbers.push_back(number);
        }
        if (!context.refusal.empty()) {
            return {};
        }
    }
    return numbers;
}

// UTF-16 code units as UTF-8, so that what follows sees one byte per plain character.
std::string fromUtf16(const std::string& text, bool bigEndian, std::size_t from) {
    std::string plain;
    for (std::size_t i = from; i + 1 < text.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(text[i]);
        const unsigned second = static_cast<unsigned char>(text[i + 1]);
        const unsigned unit = bigEndian ? first << 8 | second : second << 8 | first;
        if (unit < 0x80) {
            plain += static_cast<char>(unit);
        } else if (unit < 0x800) {
            plain += static_cast<char>(0xC0 | unit >> 6);
            plain += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            plain += static_cast<char>(0xE0 | unit >> 12);
            plain += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            plain += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return plain;
}

// The byte order of a file saved as UTF-16: 'L', 'B' or 0 when it is not one.
char utf16Order(const std::string& text) {
    if (text.compare(0, 2, "\xFF\xFE") == 0) {
        return 'L';
    }
    if (text.compare(0, 2, "\xFE\xFF") == 0) {
        return 'B';
    }
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, 16);
    if (pairs < 2) {
        return 0;
    }
    bool evenNul = true;
    bool oddNul = true;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenNul = evenNul && text[2 * i] == '\0' && text[2 * i + 1] != '\0';
        oddNul = oddNul && text[2 * i + 1] == '\0' && text[2 * i] != '\0';
    }
    return evenNul ? 'B' : oddNul ? 'L' : 0;
}

// Where the text's last digit, plain or full-width, begins; npos when it holds none.
std::size_t lastDigitAt(const std::string& text) {
    for (std::size_t i = text.size(); i-- > 0;) {
        const unsigned char third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (isDigit(text[i]) || (text.compare(i, 2, "\xEF\xBC") == 0 && third >= 0x90 && third <= 0x99)) {
            return i;
        }
    }
    return std::string::npos;
}

// Each Ctrl-Z removed in one pass, with what follows it once no digit does; each is placed as in
// the text with the earlier ones already gone, so a file of many stays linear.
std::string withoutCtrlZ(const std::string& text, Context& context) {
    const std::size_t lastDigit = lastDigitAt(text);
    std::string kept;
    kept.reserve(text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1A') {
            if (lastDigit != std::string::npos && lastDigit > i) {
                context.changes.push_back(place(line, column) + "removed a Ctrl-Z byte, which Windows takes as the end "
                                                                "of the file, so that the numbers after it are read");
                continue;
            }
            context.changes.push_back(place(line, column) + "removed a Ctrl-Z byte and what follows it");
            break;
        }
        kept += text[i];
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return kept;
}


// A change as it would be made: a refused repair makes none.
std::string wouldBe(const std::string& change) {
    static const std::pair<const char*, const char*> verbs[] = {
        {"removed ", "would remove "}, {"wrote ", "would write "}, {"made ", "would make "}, {"kept ", "would keep "}};
    std::size_t at = std::string::npos;
    const std::pair<const char*, const char*>* verb = nullptr;
    for (const auto& candidate : verbs) {
        const std::size_t found = change.find(std::string(": ") + candidate.first);
        if (found != std::string::npos && found < at) {
            at = found;
            verb = &candidate;
        }
    }
    if (!verb) {
        return change;
    }
    return change.substr(0, at + 2) + verb->second + change.substr(at + 2 + std::string(verb->first).size());
}

Repair refused(Context& context, const std::string& text) {
    Repair repair;
    for (const std::string& change : context.changes.listed) {
        repair.changes.push_back(wouldBe(change));
    }
    repair.changeCount = context.changes.count;
    repair.refusal = context.refusal;
    repair.text = text;
    repair.kept = context.kept;
    repair.asked = context.asked;
    return repair;
}

bool holdsDigit(const std::string& text) {
    return firstDigit(text, 0, text.size()) != std::string::npos;
}

// The length of the mark that makes an item a comment or a section name; 0 when it is neither.
std::size_t markLength(const std::string& item) {
    if (item.compare(0, 2, "//") == 0) {
        return 2;
    }
    const bool hexColor = item[0] == '#' && isHexColor(item.substr(0, item.find(',')));
    return item[0] == ';' || item[0] == '[' || (item[0] == '#' && !hexColor) ? 1 : 0;
}

// The numbers of a marked text that keeping it as colours would write: its items that are
// numbers once made half-width, without the marks and the labels (#1, [2]) that number entries.
std::string markedNumbers(const std::string& text) {
    std::string numbers;
    std::istringstream items(text);
    for (std::string item; items >> item;) {
        const std::string plain = halfWidth(item);
        if (markLength(plain) == 0 && matchesNumber(plain)) {
            numbers += (numbers.empty() ? "" : " ") + plain;
        }
    }
    return numbers;
}

// A list's mark at a line's start: a bullet (-, *, •) or a number with a bracket or point (1), 1.).
bool isListMark(const std::string& item) {
    if (item == "-" || item == "*" || item == "\xE2\x80\xA2") {
        return true;
    }
    std::size_t digits = 0;
    while (digits < item.size() && isDigit(item[digits])) {
        ++digits;
    }
    return digits > 0 && digits + 1 == item.size() && (item.back() == ')' || item.back() == '.');
}

// Whether the line from position on holds exactly one group: four numbers and nothing else.
bool groupFollows(const std::string& line, std::size_t position) {
    std::istringstream items(line.substr(position));
    std::size_t count = 0;
    for (std::string item; items >> item; ++count) {
        if (!matchesNumber(halfWidth(withoutZeroWidth(item)))) {
            return false;
        }
    }
    return count == 4;
}

// The first line after the control id's whose numbers are not a whole number of groups, and the
// group the plug-in would make from its first number, which does not read by lines; empty when
// every line holds whole groups or that group is not complete.
std::string shiftedGroup(const std::string& repaired) {
    struct Item {
        std::size_t begin;
        std::size_t end;
        std::size_t line;
    };
    std::vector<Item> items;
    std::size_t line = 1;
    std::size_t counted = 0;
    for (std::size_t at = nextNonSpace(repaired, 0); at < repaired.size(); at = nextNonSpace(repaired, at)) {
        for (; counted < at; ++counted) {
            line += repaired[counted] == '\n';
        }
        items.push_back({at, nextSpace(repaired, at), line});
        at = items.back().end;
    }
    for (std::size_t first = 1; first < items.size();) {
        std::size_t next = first;
        while (next < items.size() && items[next].line == items[first].line) {
            ++next;
        }
        const std::size_t count = next - first;
        const std::size_t group = (first - 1) / 4;
        if (count % 4 != 0 && 4 + 4 * group < items.size()) {
            const auto number = [&](std::size_t k) {
                const Item& item = items[1 + 4 * group + k];
                return repaired.substr(item.begin, item.end - item.begin);
            };
            return "Line " + std::to_string(items[first].line) + " holds " + std::to_string(count) +
                   (count == 1 ? " number" : " numbers") + ", not whole groups of four, and the plug-in does not "
                   "read by lines: it would take " + shown(number(0) + " " + number(1) + " " + number(2) + " " +
                   number(3)) + " as colour group " + std::to_string(group + 1) + ": red " + number(0) +
                   ", green " + number(1) + ", blue " + number(2) + ", scale " + number(3) + ".";
        }
        first = next;
    }
    return {};
}

// The sentence that offers the choice for each marked text with numbers.
std::string choiceOffered(const std::vector<MarkedNumbers>& asked) {
    std::string offer;
    for (const MarkedNumbers& marked : asked) {
        const ChoiceWords words = choiceWords(marked);
        offer += words.about + " Choose: " + (marked.numbers.empty() ? "" : words.keep + ", or ") + words.drop + ".\n";
    }
    return offer + "Double-click plumewake-check in the game's folder to choose, or edit the file in Notepad: "
                   "remove the mark to keep the numbers, or the numbers to keep the note.";
}

} // namespace

ChoiceWords choiceWords(const MarkedNumbers& marked) {
    const std::string line = std::to_string(marked.line);
    ChoiceWords words;
    words.about = place(marked.line, marked.column) + "this is marked as a note, yet it holds numbers.";
    words.keep = "keep " + shown(marked.numbers) + " on line " + line + " as colours";
    words.drop = marked.column == 1 ? "drop line " + line + " as a note"
                                    : "drop the note from column " + std::to_string(marked.column) + " of line " + line;
    return words;
}

std::string choiceQuestion(const MarkedNumbers& marked) {
    const ChoiceWords words = choiceWords(marked);
    return "Line " + std::to_string(marked.line) + " holds numbers marked as a note. Type k and press Enter to " +
           words.keep + ", d to " + words.drop + ", or just Enter to leave the file as it is: ";
}

bool repairApplies(const Repair& repair) {
    return (repair.written && repair.changeCount > 0) || !repair.asked.empty();
}

int choiceAnswer(std::istream& answers) {
    std::string answer;
    std::getline(answers, answer);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) {
        answer.pop_back();
    }
    return answer == "k" || answer == "K" ? 1 : answer == "d" || answer == "D" ? 0 : -1;
}

std::string lostNumber(const std::string& text, const std::vector<KeptNumber>& kept, const std::string& repaired) {
    const auto lostAt = [&](std::size_t digit) {
        std::size_t begin = digit;
        while (begin > 0 && !isSpace(text[begin - 1])) {
            --begin;
        }
        return lineAndColumn(text, begin) + shown(text.substr(begin, nextSpace(text, digit) - begin)) +
               " holds a number you wrote, and a repair would remove it.";
    };
    std::vector<std::string> expected;
    std::size_t covered = 0;
    for (const KeptNumber& number : kept) {
        if (number.begin < covered || number.end < number.begin || number.end > text.size()) {
            return lineAndColumn(text, std::min(number.begin, text.size())) + "the repair lost track of the numbers.";
        }
        const std::size_t digit = firstDigit(text, covered, number.begin);
        if (digit != std::string::npos) {
            return lostAt(digit);
        }
        const std::string written = halfWidth(withoutZeroWidth(text.substr(number.begin, number.end - number.begin)));
        const std::size_t sign = !written.empty() && (written[0] == '+' || written[0] == '-') ? 1 : 0;
        std::vector<std::string> value;
        switch (number.rule) {
        case KeptNumber::asWritten:
            value = {written};
            break;
        case KeptNumber::hexNumber:
            if (written.size() > sign + 2 && written.size() <= sign + 10 && written[sign] == '0' &&
                (written[sign + 1] == 'x' || written[sign + 1] == 'X') &&
                std::all_of(written.begin() + static_cast<std::ptrdiff_t>(sign + 2), written.end(), isHex)) {
                value = {(sign && written[0] == '-' ? "-" : "") +
                         std::to_string(std::stoull(written.substr(sign + 2), nullptr, 16))};
            }
            break;
        case KeptNumber::hexColor:
            if (isHexColor(written)) {
                for (std::size_t i = 1; i < 7; i += 2) {
                    value.push_back(std::to_string(std::stoi(written.substr(i, 2), nullptr, 16)));
                }
            }
            break;
        case KeptNumber::decimalComma: {
            const std::size_t comma = written.find(',');
            if (comma != std::string::npos && matchesWhole(written.substr(0, comma)) &&
                matchesWhole(written.substr(comma + 1)) && isDigit(written[comma + 1])) {
                value = {written.substr(0, comma) + "." + written.substr(comma + 1)};
            }
            break;
        }
        case KeptNumber::wholeControl: {
            const std::size_t point = written.find('.');
            if (point != std::string::npos && matchesWhole(written.substr(0, point)) &&
                written.find_first_not_of('0', point + 1) == std::string::npos) {
                value = {written.substr(0, point)};
            }
            break;
        }
        case KeptNumber::dashedMinus:
            for (const char* dash : {"\xE2\x80\x93", "\xE2\x88\x92"}) {
                if (written.compare(0, 3, dash) == 0 && matchesNumber(written.substr(3)) && isDigit(written[3])) {
                    value = {"-" + written.substr(3)};
                }
            }
            break;
        case KeptNumber::listMarker:
        case KeptNumber::playersChoice:
            break;
        }
        if (value != number.numbers || (number.rule == KeptNumber::asWritten && !matchesNumber(written))) {
            std::string as;
            for (const std::string& part : number.numbers) {
                as += (as.empty() ? "" : " ") + part;
            }
            return lineAndColumn(text, number.begin) + "a repair would write " + shown(written) + " as " + shown(as) +
                   ", which is not the number you wrote.";
        }
        expected.insert(expected.end(), value.begin(), value.end());
        covered = number.end;
    }
    const std::size_t digit = firstDigit(text, covered, text.size());
    if (digit != std::string::npos) {
        return lostAt(digit);
    }
    std::istringstream items(repaired);
    std::vector<std::string> written;
    for (std::string item; items >> item;) {
        written.push_back(item);
    }
    if (written != expected) {
        return "the repaired file would not hold the numbers you wrote, in their order.";
    }
    return {};
}

Repair repairSettings(const std::string& bytes, const RepairChoices& choices, std::size_t listed) {
    Context context;
    context.changes.kept = listed;
    if (bytes.compare(0, 5, "{\\rtf") == 0) {
        context.refusal = "line 1, column 1: a rich-text document, as WordPad saves by default: save it again as "
                          "plain text (in WordPad: Save as > Plain text document).";
        return refused(context, {});
    }
    std::string text = bytes;
    if (const char order = utf16Order(text)) {
        const bool marked = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
        text = fromUtf16(text, order == 'B', marked ? 2 : 0);
        context.changes.push_back("line 1, column 1: made the file plain text: it was saved as Unicode (UTF-16)");
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        context.changes.push_back("line 1, column 1: removed the byte-order mark, three invisible bytes");
    }
    text = withoutCtrlZ(text, context);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        context.refusal = lineAndColumn(text, zero) + "a zero byte: the file is damaged or not plain text.";
        return refused(context, text);
    }

    context.text = &text;
    std::string repaired;
    std::vector<std::string> numbers;
    std::string firstAt;
    std::size_t changesAtFirst = 0; // the changes before the first number's, the last of them its own
    std::size_t listMarks = 0;      // removed, each before one group
    std::string listMarkLeft;       // why the first list mark left in place stands in the way
    std::istringstream lines(text);
    std::size_t lineStart = 0; // where the line begins in text
    for (std::string line; std::getline(lines, line); ++context.line) {
        const bool ended = !lines.eof();
        const std::size_t next = lineStart + line.size() + (ended ? 1 : 0);
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) {
            line.pop_back();
        }
        const std::size_t changesBefore = context.changes.size() + context.asked.size();
        std::string kept;   // the line as repaired, without its end
        std::string spaces; // the spaces since the last item, as the player wrote them
        bool items = false;
        bool removed = false;    // an item before the first kept one was removed: its spaces go too
        bool keepMarked = false; // the player chose to keep this line's marked numbers as colours
        for (std::size_t i = 0; i < line.size();) {
            if (isAsciiSpace(line[i])) {
                spaces += line[i++];
                continue;
            }
            if (const std::size_t odd = oddSpaceAt(line, i)) {
                context.changes.push_back(place(context.line, i + 1) +
                                          (odd == 3 ? "made a full-width space a plain space"
                                                    : "made a non-breaking space, often copied from a web page, a plain space"));
                spaces += ' ';
                i += odd;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && !isAsciiSpace(line[end]) && !oddSpaceAt(line, end)) {
                ++end;
            }
            // The item without its zero-width characters; seen maps each character left to where
            // it was written in the line.
            std::string item;
            std::vector<std::size_t> seen;
            for (std::size_t k = i; k < end;) {
                if (const std::size_t invisible = zeroWidthAt(line, k)) {
                    context.changes.push_back(place(context.line, k + 1) + "removed " +
                                              (line.compare(k, 3, "\xEF\xBB\xBF") == 0
                                                   ? "a byte-order mark in the middle of the file, three invisible bytes"
                                                   : "an invisible zero-width character " + byteCodes(line.substr(k, 3))));
                    k += invisible;
                    continue;
                }
                seen.push_back(k - i);
                item += line[k++];
            }
            seen.push_back(end - i);
            const std::size_t itemBegin = lineStart + i;
            const bool firstOnLine = !items;
            items = true;
            if (item.empty()) {
                removed = true;
                i = end;
                continue;
            }
            if (firstOnLine && !keepMarked && isListMark(item) && !groupFollows(line, end) && listMarkLeft.empty()) {
                listMarkLeft = place(context.line, i + 1) + shown(item) + " starts the line as a list's mark, but the "
                               "line does not then hold one group of four numbers, r, g, b, scale, so a repair cannot "
                               "tell the mark from a number: write the line as one group, without the mark.";
            }
            if (firstOnLine && !keepMarked && isListMark(item) && groupFollows(line, end)) {
                ++listMarks;
                if (holdsDigit(item)) {
                    context.kept.push_back({itemBegin, lineStart + end, KeptNumber::listMarker, {}});
                }
                context.changes.push_back(place(context.line, i + 1) + "removed the list mark " + shown(item) +
                                          " at the start of the line");
                removed = true;
                spaces.clear();
                i = end;
                continue;
            }
            const std::size_t mark = markLength(item);
            if (mark > 0 && !keepMarked) {
                std::string rest = line.substr(i);
                while (!rest.empty() && isAsciiSpace(rest.back())) {
                    rest.pop_back();
                }
                const std::string at = place(context.line, i + 1);
                const KeptNumber note{itemBegin, itemBegin + rest.size(), KeptNumber::playersChoice, {}};
                const auto choice = choices.find(context.line);
                if (!holdsDigit(rest)) {
                    context.changes.push_back(at + (item[0] == '[' ? "removed the section name " : "removed the comment ") +
                                              shown(rest));
                    break;
                }
                if (choice == choices.end()) {
                    context.asked.push_back({context.line, i + 1, markedNumbers(rest)});
                    context.unanswered.push_back(note);
                    break;
                }
                if (!choice->second) {
                    context.kept.push_back(note);
                    context.changes.push_back(at + "removed the note " + shown(rest) + ", as you chose");
                    break;
                }
                context.changes.push_back(at + "removed the marks of " + shown(rest) +
                                          " and kept its numbers as colours, as you chose");
                keepMarked = true;
            }
            if (keepMarked && mark > 0) {
                // A mark with digits straight after it (#1, [2]) numbers an entry: it goes with its mark.
                std::size_t label = mark;
                while (label < item.size() && isDigit(item[label])) {
                    ++label;
                }
                if (label > mark) {
                    context.kept.push_back({itemBegin + seen[0], itemBegin + seen[label], KeptNumber::playersChoice, {}});
                }
                label += label < item.size() && (item[label] == ':' || item[label] == ']' || item[label] == ')');
                item.erase(0, label);
                seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(label));
            }
            const std::vector<std::string> fixed = item.empty() ? std::vector<std::string>{}
                                                                : fixItem(item, itemBegin, seen, i + 1, context);
            if (!context.refusal.empty()) {
                return refused(context, text);
            }
            for (std::size_t k = 0; k < fixed.size(); ++k) {
                if (numbers.empty()) {
                    firstAt = place(context.line, i + 1);
                    changesAtFirst = context.changes.size();
                }
                numbers.push_back(fixed[k]);
                kept += (k > 0 ? " " : !kept.empty() || !removed ? spaces : "") + fixed[k];
            }
            removed = removed || fixed.empty();
            spaces.clear();
            i = end;
        }
        const std::string lineEnd = ended ? (crlf ? "\r\n" : "\n") : "";
        if (context.changes.size() + context.asked.size() == changesBefore) {
            repaired += line + (crlf ? "\r" : "") + (ended ? "\n" : "");
        } else if (!kept.empty() || !items) {
            repaired += kept + lineEnd;
        }
        lineStart = next;
    }
    if (!holdsText(text)) {
        context.refusal = "the file is empty: copy the sample's lines into it.";
        return refused(context, text);
    }
    if (listMarks > 0 && !listMarkLeft.empty()) {
        context.refusal = listMarkLeft;
        return refused(context, text);
    }
    const std::string lost = lostNumber(text, context.kept, repaired);
    if (!lost.empty()) {
        // When only the player's own choice stands in the way, the choice is offered; else the loss is named.
        std::vector<KeptNumber> answered = context.kept;
        answered.insert(answered.end(), context.unanswered.begin(), context.unanswered.end());
        std::sort(answered.begin(), answered.end(),
                  [](const KeptNumber& a, const KeptNumber& b) { return a.begin < b.begin; });
        context.refusal = !context.asked.empty() && lostNumber(text, answered, repaired).empty()
                              ? choiceOffered(context.asked)
                              : lost;
        if (context.refusal == lost) {
            context.asked.clear();
        }
        return refused(context, text);
    }
    if (numbers.empty()) {
        context.refusal = "the file holds no number to keep.";
        return refused(context, text);
    }
    const std::size_t point = numbers[0].find('.');
    if (point != std::string::npos && point > 0 && matchesWhole(numbers[0].substr(0, point)) &&
        numbers[0].find_first_not_of('0', point + 1) == std::string::npos) {
        // A whole control id written with a point: the reader would take 86 and then .0 as red.
        const auto first = std::find_if(context.kept.begin(), context.kept.end(),
                                        [](const KeptNumber& number) { return !number.numbers.empty(); });
        if (first != context.kept.end() && first->rule == KeptNumber::asWritten) {
            const std::string whole = numbers[0].substr(0, point);
            const std::size_t at = nextNonSpace(repaired, 0);
            repaired.replace(at, numbers[0].size(), whole);
            context.changes.insert(changesAtFirst,
                                   firstAt + "wrote the control id " + numbers[0] + " as the whole number " + whole);
            first->rule = KeptNumber::wholeControl;
            first->numbers = {whole};
            numbers[0] = whole;
        }
    }
    if (!matchesWhole(numbers[0])) {
        context.refusal = firstAt + "the control id " + numbers[0] + " is not a whole number: write it as one, such as 86.";
        return refused(context, text);
    }
    const Trace trace = traceExtractions(repaired);
    const Extraction& failed = trace.numbers.back();
    if (failed.begin < repaired.size()) {
        context.refusal = lineAndColumn(repaired, failed.begin) + "in the repaired file the plug-in would still stop "
                          "reading here: " + whyNoNumber(repaired, trace);
        return refused(context, text);
    }
    const std::size_t used = numbersUsed(trace);
    if (used != numbers.size()) {
        std::size_t unused = nextNonSpace(repaired, 0);
        for (std::size_t item = 0; item < used; ++item) {
            unused = nextNonSpace(repaired, nextSpace(repaired, unused));
        }
        const std::size_t left = numbers.size() - used;
        std::string rest = repaired.substr(unused);
        while (!rest.empty() && isSpace(rest.back())) {
            rest.pop_back();
        }
        std::replace_if(rest.begin(), rest.end(), isSpace, ' ');
        const ReadingStop from = stopAt(repaired, unused);
        const std::string note = (left == 1 ? std::string("The last number, ") : "The last " + std::to_string(left) + " numbers, ") +
                                 shown(rest) + " from line " + std::to_string(from.line) + ", column " +
                                 std::to_string(from.column) + " on, " + (left == 1 ? "makes" : "make") +
                                 " no whole group, so the plug-in would drop " + (left == 1 ? "it." : "them.") +
                                 (shiftedGroup(repaired).empty() ? "" : " " + shiftedGroup(repaired));
        context.refusal = std::string(context.changes.empty() ? "the file" : "repaired, the file would") +
                          (context.changes.empty() ? " holds " : " hold ") + std::to_string(numbers.size()) +
                          " numbers, but the plug-in would use only " + std::to_string(used) +
                          ": the control id and " + std::to_string(trace.groups) +
                          (trace.groups == 1 ? " colour group" : " colour groups") + " of four, r, g, b, scale." +
                          (note.empty() ? "" : " " + note);
        return refused(context, text);
    }
    Repair repair;
    repair.written = true;
    repair.bytes = repaired;
    repair.changes = std::move(context.changes.listed);
    repair.changeCount = context.changes.count;
    repair.text = text;
    repair.kept = context.kept;
    return repair;
}
