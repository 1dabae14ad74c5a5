#include "tools/check/repair.h"

#include <cstdio>
#include <sstream>

#include "settings/settings.h"
#include "tools/check/advice.h"
#include "tools/check/reading.h"

// The colour page repairs with this very code, built to WebAssembly; the table in
// tools/check/repairs holds both builds to the same bytes and the same words.
namespace {

struct Context {
    std::vector<std::string> changes;
    std::string refusal;
    std::size_t line = 1;
};

std::string place(std::size_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Text as the player sees it: characters from U+0080 on as themselves, control bytes as <NN>.
// A long text shows its first shownBytes, cut before a character's continuation bytes, and its length.
std::string shown(const std::string& text) {
    std::size_t cut = text.size();
    if (cut > shownBytes) {
        for (cut = shownBytes; cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; --cut) {
        }
    }
    std::string out = "\"";
    for (unsigned char c : text.substr(0, cut)) {
        if (c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "<%02X>", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"" + (cut < text.size() ? "... (" + std::to_string(text.size()) + " bytes in all)" : "");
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

// Full-width digits, signs, point and comma, as an input method types them, made plain.
std::string halfWidth(const std::string& item) {
    std::string plain;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const unsigned char third = i + 2 < item.size() ? static_cast<unsigned char>(item[i + 2]) : 0;
        if (item.compare(i, 2, "\xEF\xBC") == 0 && third >= 0x8B && third <= 0x99 && third != 0x8F) {
            plain += static_cast<char>(third - 0x8B + '+');
            i += 2;
        } else {
            plain += item[i];
        }
    }
    return plain;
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

// One number written the way the file wants it, or a refusal.
std::vector<std::string> fixNumber(const std::string& part, const std::string& at, Context& context) {
    if (isHexColor(part)) {
        std::string decimal;
        for (std::size_t i = 1; i < 7; i += 2) {
            decimal += (i > 1 ? " " : "") + std::to_string(std::stoi(part.substr(i, 2), nullptr, 16));
        }
        context.changes.push_back(at + "wrote the hexadecimal colour " + part + " as " + decimal);
        return {std::to_string(std::stoi(part.substr(1, 2), nullptr, 16)),
                std::to_string(std::stoi(part.substr(3, 2), nullptr, 16)),
                std::to_string(std::stoi(part.substr(5, 2), nullptr, 16))};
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
            context.changes.push_back(at + part + " is a hexadecimal number: wrote it as " + decimal);
            return {decimal};
        }
    }
    if (matchesNumber(part)) {
        return {part};
    }
    context.refusal = at + shown(part) + " is not a number, and no repair applies to it.";
    return {};
}

// The numbers an item stands for, with the changes that made them; none for a word or a key.
std::vector<std::string> fixItem(std::string item, std::size_t column, Context& context) {
    const std::string at = place(context.line, column);
    const std::string plain = halfWidth(item);
    if (plain != item) {
        context.changes.push_back(at + "wrote the full-width " + shown(item) + " in half-width characters: " + plain);
        item = plain;
    }
    if (item.size() >= 2 && (item[0] == '"' || item[0] == '\'') && item.back() == item[0]) {
        item = item.substr(1, item.size() - 2);
        context.changes.push_back(at + "removed the quotes around " + item);
    }
    const std::size_t key = keyLength(item);
    if (key > 0) {
        context.changes.push_back(at + "removed the key name " + shown(item.substr(0, key)));
        item.erase(0, key);
        if (item.empty()) {
            return {};
        }
    }
    if (isWord(item) || item == "=" || item == ":") {
        context.changes.push_back(at + "removed the word " + shown(item));
        return {};
    }
    std::vector<std::string> parts;
    if (item.find(',') == std::string::npos) {
        parts.push_back(item);
    } else {
        const std::size_t comma = item.find(',');
        const std::size_t sign = item[0] == '+' || item[0] == '-' ? 1 : 0;
        const bool decimal = comma > sign && comma + 1 < item.size() && matchesWhole(item.substr(0, comma)) &&
                             matchesWhole(item.substr(comma + 1)) && item[comma + 1] != '+' && item[comma + 1] != '-';
        if (decimal) {
            const std::string fixed = item.substr(0, comma) + "." + item.substr(comma + 1);
            context.changes.push_back(at + "wrote the decimal comma of " + item + " as a point: " + fixed);
            parts.push_back(fixed);
        } else {
            std::string joined;
            std::istringstream pieces(item);
            for (std::string piece; std::getline(pieces, piece, ',');) {
                if (!piece.empty()) {
                    parts.push_back(piece);
                    joined += (joined.empty() ? "" : " ") + piece;
                }
            }
            context.changes.push_back(at + "numbers are separated by spaces, not commas: wrote " + shown(item) +
                                      " as " + shown(joined));
        }
    }
    std::vector<std::string> numbers;
    for (const std::string& part : parts) {
        for (const std::string& number : fixNumber(part, at, context)) {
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
                                                                "of the file: the numbers after it are read now");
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

std::string lineAndColumn(const std::string& text, std::size_t position) {
    const ReadingStop stop = stopAt(text, position);
    return place(stop.line, stop.column);
}

Repair refused(Context& context) {
    Repair repair;
    repair.changes = context.changes;
    repair.refusal = context.refusal;
    return repair;
}

} // namespace

Repair repairSettings(const std::string& bytes) {
    Context context;
    if (bytes.compare(0, 5, "{\\rtf") == 0) {
        context.refusal = "line 1, column 1: a rich-text document, as WordPad saves by default: save it again as "
                          "plain text (in WordPad: Save as > Plain text document).";
        return refused(context);
    }
    std::string text = bytes;
    if (const char order = utf16Order(text)) {
        const bool marked = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
        text = fromUtf16(text, order == 'B', marked ? 2 : 0);
        context.changes.push_back("line 1, column 1: the file was saved as Unicode (UTF-16): made it plain text");
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        context.changes.push_back("line 1, column 1: removed the byte-order mark, three invisible bytes");
    }
    text = withoutCtrlZ(text, context);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        context.refusal = lineAndColumn(text, zero) + "a zero byte: the file is damaged or not plain text.";
        return refused(context);
    }

    std::string repaired;
    std::vector<std::string> numbers;
    std::string firstAt;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line); ++context.line) {
        const bool ended = !lines.eof();
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) {
            line.pop_back();
        }
        const std::size_t changesBefore = context.changes.size();
        std::string kept;   // the line as repaired, without its end
        std::string spaces; // the spaces since the last item, as the player wrote them
        bool items = false;
        bool removed = false; // an item before the first kept one was removed: its spaces go too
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
            const std::string item = line.substr(i, end - i);
            items = true;
            const bool comment = item[0] == ';' || item.compare(0, 2, "//") == 0 ||
                                 (item[0] == '#' && !isHexColor(item.substr(0, item.find(','))));
            if (comment || item[0] == '[') {
                std::string rest = line.substr(i);
                while (!rest.empty() && isAsciiSpace(rest.back())) {
                    rest.pop_back();
                }
                context.changes.push_back(place(context.line, i + 1) +
                                          (comment ? "removed the comment " : "removed the section name ") + shown(rest));
                break;
            }
            const std::vector<std::string> fixed = fixItem(item, i + 1, context);
            if (!context.refusal.empty()) {
                return refused(context);
            }
            for (std::size_t k = 0; k < fixed.size(); ++k) {
                if (numbers.empty()) {
                    firstAt = place(context.line, i + 1);
                }
                numbers.push_back(fixed[k]);
                kept += (k > 0 ? " " : !kept.empty() || !removed ? spaces : "") + fixed[k];
            }
            removed = removed || fixed.empty();
            spaces.clear();
            i = end;
        }
        const std::string lineEnd = ended ? (crlf ? "\r\n" : "\n") : "";
        if (context.changes.size() == changesBefore) {
            repaired += line + (crlf ? "\r" : "") + (ended ? "\n" : "");
        } else if (!kept.empty() || !items) {
            repaired += kept + lineEnd;
        }
    }
    if (numbers.empty()) {
        context.refusal = "the file holds no number to keep.";
        return refused(context);
    }
    if (!matchesWhole(numbers[0])) {
        context.refusal = firstAt + "the control id " + numbers[0] + " is not a whole number: write it as one, such as 86.";
        return refused(context);
    }
    const Trace trace = traceExtractions(repaired);
    const Extraction& failed = trace.numbers.back();
    if (failed.begin < repaired.size()) {
        context.refusal = lineAndColumn(repaired, failed.begin) + "in the repaired file the plug-in would still stop "
                          "reading here: " + whyNoNumber(repaired, trace);
        return refused(context);
    }
    const std::size_t used = 1 + 4 * trace.groups;
    if (used != numbers.size()) {
        context.refusal = "after these repairs the file holds " + std::to_string(numbers.size()) +
                          " numbers, but the plug-in would use only " + std::to_string(used) +
                          ": the control id and " + std::to_string(trace.groups) +
                          (trace.groups == 1 ? " colour group" : " colour groups") + " of four, r, g, b, scale.";
        return refused(context);
    }
    Repair repair;
    repair.written = true;
    repair.bytes = repaired;
    repair.changes = context.changes;
    return repair;
}
