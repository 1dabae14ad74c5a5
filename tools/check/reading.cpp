/*
 * Runs the plug-in's own reader on a stream while capturing its log, then repeats the same
 * extractions on the text in memory to learn where each number lies. readLikeThePlugin must run
 * first when the two are compared, because sameAsThePlugin checks the trace against the globals
 * the reader filled. The counting functions derive the reader's progress from the Trace, and the
 * rest turns bytes, positions and floats into text for the report.
 */
#include "tools/check/reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>
#include <tuple>
#include <utility>

#include "host/load_state.h"
#include "log/log.h"
#include "settings/number_reading.h"

namespace {

// lowest() and not min(), which for a floating-point type is the smallest positive value.
template <typename T> bool atLimit(T value) {
    return value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::lowest();
}

// Keeps the first lines written to it and counts the rest: one log line per group would
// otherwise hold the whole file again, formatted.
class FirstLines : public std::streambuf {
public:
    explicit FirstLines(std::size_t most) : kept(most) { setp(buffer, buffer + sizeof buffer); }

    // Flushes what is still buffered and takes an unfinished last line as a line too. The partial
    // line is not cleared, so call this once, at the end.
    LogLines taken() {
        sync();
        if (!partial.empty()) {
            keep(partial);
        }
        return lines;
    }

protected:
    // sync() empties the buffer first, so sputc finds room and does not come back here. The 0
    // returned differs from eof, which tells the stream that the write succeeded.
    int overflow(int c) override {
        sync();
        if (c != traits_type::eof()) {
            sputc(static_cast<char>(c));
        }
        return 0;
    }

    int sync() override {
        for (const char* c = pbase(); c < pptr(); ++c) {
            if (*c != '\n') {
                // Once enough lines are held, further characters are dropped and only line ends
                // are counted, so memory stays bounded however much is logged.
                if (lines.first.size() < kept) {
                    partial += *c;
                }
            } else {
                keep(partial);
                partial.clear();
            }
        }
        setp(buffer, buffer + sizeof buffer);
        return 0;
    }

private:
    void keep(const std::string& line) {
        if (lines.first.size() < kept) {
            lines.first.push_back(line);
        } else {
            ++lines.more;
        }
    }

    std::size_t kept;
    char buffer[4096];
    std::string partial;
    LogLines lines;
};

} // namespace

TextBuffer::TextBuffer(const char* begin, std::size_t size) {
    char* start = const_cast<char*>(begin); // only ever read: the buffer has no put area
    // The whole text is the get area. At its end the base class's underflow reports eof, and
    // nothing is ever refilled, so eback() stays at the first character and position() is a plain
    // offset.
    setg(start, start, start + size);
}

std::size_t TextBuffer::position() const {
    return static_cast<std::size_t>(gptr() - eback());
}

const std::locale& readingLocale() {
    static const std::locale locale = settingsLocale();
    return locale;
}

LogLines readLikeThePlugin(std::istream& file, std::size_t kept) {
    // Without this, settings from an earlier run would still be there when the reader starts.
    resetLogAndSettings();
    // Pointed at memory, the log stream keeps the reader's lines and no Plumewake.log is made.
    FirstLines captured(kept);
    std::ostream& log = logStream;
    // Setting a stream buffer also clears the stream's state, so the state is saved here and put
    // back after the second swap.
    const std::ios::iostate state = log.rdstate();
    std::streambuf* own = log.rdbuf(&captured);
    readSettingsFrom(file);
    // The log must get its own buffer back before captured goes out of scope, or it would point at
    // a destroyed object.
    log.rdbuf(own);
    log.clear(state);
    return captured.taken();
}

// The scans of a file's every byte, written out so that they stay quick in a debug build too.
std::size_t nextSpace(const std::string& text, std::size_t position) {
    // A position past the end is clamped to the end, so the result is then the text's size.
    const char* c = text.data() + std::min(position, text.size());
    const char* const end = text.data() + text.size();
    while (c != end && *c != ' ' && (*c < '\t' || *c > '\r')) {
        ++c;
    }
    return static_cast<std::size_t>(c - text.data());
}

std::size_t nextNonSpace(const std::string& text, std::size_t position) {
    const char* c = text.data() + std::min(position, text.size());
    const char* const end = text.data() + text.size();
    // The range from tab to CR covers tab, LF, VT, FF and CR, the same set as isSpace.
    while (c != end && (*c == ' ' || (*c >= '\t' && *c <= '\r'))) {
        ++c;
    }
    return static_cast<std::size_t>(c - text.data());
}

// The stream's own rules decide, on the text in place, so the outcome matches the reader's.
Trace traceExtractions(const std::string& text) {
    Trace trace;
    TextBuffer buffer(text.data(), text.size());
    std::istream in(&buffer);
    in.imbue(readingLocale());
    // Line and column move forward with the reading, never counted again from the start.
    std::size_t counted = 0;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    // Makes one extraction and records it; returns whether it succeeded. It is generic because the
    // control id and the colour numbers need not share a type, and the type decides where an
    // extraction ends.
    auto extract = [&](auto& value) {
        Extraction number;
        // The stream skips whitespace by itself without saying how much, so the start is worked
        // out before it reads.
        number.begin = nextNonSpace(text, buffer.position());
        for (; counted < number.begin; ++counted) {
            if (text[counted] == '\n') {
                ++line;
                lineStart = counted + 1;
            }
        }
        number.line = line;
        number.column = number.begin - lineStart + 1;
        in >> value;
        number.end = buffer.position();
        number.failed = in.fail();
        // An out-of-range number fails but still stores the nearest limit: 99999999999 for the
        // 32-bit control id stores 2147483647. A word such as "smoke" fails with 0 stored, so it
        // is not clamped.
        number.clamped = number.failed && number.end > number.begin && atLimit(value);
        // Must run before the push below, while back() is still the previous extraction. A failed
        // one can also begin where the last ended, as at the end of a text with no final newline,
        // so failures are not counted.
        if (!trace.numbers.empty() && trace.numbers.back().end == number.begin) {
            if (trace.runTogether.size() < runTogetherKept && !number.failed) {
                // extractions has not been raised yet, so it is this number's index, with the
                // control id at 0.
                trace.runTogether.push_back({trace.extractions, trace.numbers.back(), number});
            }
            trace.runsTogether += !number.failed;
        }
        // Dropping the oldest first keeps at most lastKept entries; the shift moves only a handful
        // of elements.
        if (trace.numbers.size() == lastKept) {
            trace.numbers.erase(trace.numbers.begin());
        }
        trace.numbers.push_back(number);
        ++trace.extractions;
        return !number.failed;
    };
    // The loop ends only on a failed extraction, so the last entry in numbers is the failing one.
    // A group cut off partway is not counted.
    if (extract(trace.control)) {
        for (;;) {
            SmokeColor color;
            if (!extract(color.r) || !extract(color.g) || !extract(color.b) || !extract(color.scale)) {
                break;
            }
            const std::size_t i = trace.groups++;
            // The bounds test stands before the indexing, so a trace with more groups than the
            // plug-in stored gives false instead of reading past the end. Once false, it stays
            // false.
            trace.sameColors = trace.sameColors && i < smokeColors.size() && color.r == smokeColors[i].r &&
                               color.g == smokeColors[i].g && color.b == smokeColors[i].b &&
                               color.scale == smokeColors[i].scale;
        }
    }
    return trace;
}

bool sameAsThePlugin(const Trace& trace) {
    // The group counts are compared as well, since sameColors stays true when the trace stops
    // early with fewer groups than are stored.
    return trace.control == toggleControl && trace.groups == smokeColors.size() && trace.sameColors;
}

namespace {

// The code point of the well-formed UTF-8 character at i and its length; length 0 when the bytes
// there are not one (a lone continuation byte, an overlong form, a surrogate, a cut character).
std::pair<std::uint32_t, std::size_t> utf8At(const std::string& text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass 10FFFF, so neither is
    // accepted as a lead byte.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                ? 4
                                                                                             : 0;
    if (length == 0 || i + length > text.size()) {
        return {0, 0};
    }
    // Keeps the lead byte's payload bits: the mask is 1F for two bytes, 0F for three, 07 for four.
    // C3 A9 gives 3, then 3 << 6 | 29 = E9.
    std::uint32_t point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        point = point << 6 | (next & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. E0 80 80 decodes to
    // 0, below 800, and is refused as overlong.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return {0, 0};
    }
    return {point, length};
}

// Characters that show as nothing or as a space, or that reorder the text around them: shown by
// their bytes, so that a player sees that something is there.
bool unseen(std::uint32_t point) {
    // Everything below A1 includes the C1 control characters and the no-break space A0.
    return point < 0xA1 || point == 0xAD || point == 0x1680 || point == 0x180E || (point >= 0x2000 && point <= 0x200F) ||
           (point >= 0x2028 && point <= 0x202F) || (point >= 0x205F && point <= 0x206F) || point == 0x3000 ||
           point == 0xFEFF || (point >= 0xFFF9 && point <= 0xFFFB);
}

} // namespace

std::size_t shownCharacterAt(const std::string& text, std::size_t i) {
    const auto [point, length] = utf8At(text, i);
    // ASCII gives 0 here too, as utf8At accepts multi-byte characters only; escaped() handles
    // printable ASCII itself.
    return length > 0 && !unseen(point) ? length : 0;
}

std::string byteCodes(const std::string& text) {
    std::string codes;
    for (unsigned char c : text) {
        // Four characters and the terminating null.
        char escape[5];
        std::snprintf(escape, sizeof escape, "<%02X>", c);
        codes += escape;
    }
    return codes;
}

std::string escaped(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t character = c >= 0x80 ? shownCharacterAt(text, i) : 0;
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
        } else if (character > 0) {
            shown.append(text, i, character);
            i += character;
        } else {
            // Moves on by a single byte, so reading resumes at the next possible character. A byte
            // order mark comes out as <EF><BB><BF>: its later bytes are lone continuation bytes by
            // then.
            shown += byteCodes(text.substr(i, 1));
            ++i;
        }
    }
    return shown;
}

std::string inQuotes(const std::string& text) {
    return "\"" + escaped(text) + "\"";
}

std::string wordAt(const std::string& text, std::size_t position) {
    std::size_t end = position;
    while (end < text.size() && !isSpace(text[end]) && end - position < 24) {
        ++end;
    }
    // position must not lie beyond the text's end, or substr throws; at the end itself the word is
    // empty.
    return text.substr(position, end - position);
}

namespace {

// The first shownBytes of the text, escaped, and what was left out.
std::pair<std::string, std::string> cutShort(const std::string& text, std::size_t begin, std::size_t end) {
    if (end - begin <= shownBytes) {
        return {escaped(text.substr(begin, end - begin)), ""};
    }
    // Cut before a character's continuation bytes, so that no character shows half as bytes.
    std::size_t cut = shownBytes;
    // If a three-byte character fills bytes 39 to 41, byte 40 is a continuation byte and the cut
    // moves back to 39, before the whole character. The index stays inside the text because more
    // than shownBytes bytes are there.
    while (cut > 0 && (static_cast<unsigned char>(text[begin + cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return {escaped(text.substr(begin, cut)), "... (" + std::to_string(end - begin) + " bytes in all)"};
}

} // namespace

std::string shortened(const std::string& text, std::size_t begin, std::size_t end) {
    const auto [shown, left] = cutShort(text, begin, end);
    return "\"" + shown + "\"" + left;
}

ReadingStop stopAt(const Extraction& number) {
    ReadingStop stop;
    stop.place = ReadingStop::atText;
    stop.line = number.line;
    stop.column = number.column;
    return stop;
}

ReadingStop stopAt(const std::string& text, std::size_t position) {
    Extraction number;
    std::size_t lineStart = 0;
    for (std::size_t i = text.find('\n'); i != std::string::npos && i < position; i = text.find('\n', i + 1)) {
        ++number.line;
        lineStart = i + 1;
    }
    number.column = position - lineStart + 1;
    return stopAt(number);
}

std::string where(const Extraction& number) {
    return "line " + std::to_string(number.line) + ", column " + std::to_string(number.column);
}

namespace {

// The next whitespace-separated item at or after position: [begin, end), begin == end at the end.
std::pair<std::size_t, std::size_t> nextItem(const std::string& text, std::size_t position) {
    const std::size_t begin = nextNonSpace(text, position);
    // With no item left, both ends are the text's size, which is what stops the callers' loops.
    return {begin, nextSpace(text, begin)};
}

} // namespace

std::string itemsFrom(const std::string& text, std::size_t position, const std::string& more) {
    std::string shown;
    std::size_t items = 0;
    // The two parts are scanned separately, so an item never runs on from text into more, even
    // without whitespace between them.
    for (const std::string* part : {&text, &more}) {
        for (auto [begin, end] = nextItem(*part, part == &text ? position : 0); begin < end;
             std::tie(begin, end) = nextItem(*part, end)) {
            if (items < 12) {
                const auto [item, left] = cutShort(*part, begin, end);
                shown += (items ? " " : "") + item + left;
            }
            // Counted past the twelfth as well, for the total at the end.
            ++items;
        }
    }
    if (items > 12) {
        shown += " ... (" + std::to_string(items) + " items in all)";
    }
    return shown;
}

bool numbersFollow(const std::string& text, std::size_t position) {
    // Starts after the item at position, which is not tested itself.
    std::size_t from = nextItem(text, position).second;
    for (auto [begin, end] = nextItem(text, from); begin < end; std::tie(begin, end) = nextItem(text, end)) {
        // Each item gets a stream of its own, so a word that fails does not stop the search. The
        // number only has to begin the item: "12;" counts.
        TextBuffer item(text.data() + begin, end - begin);
        std::istream number(&item);
        number.imbue(readingLocale());
        float value = 0;
        if (number >> value) {
            return true;
        }
    }
    return false;
}

bool holdsText(const std::string& bytes) {
    return nextNonSpace(bytes, 0) < bytes.size();
}

std::size_t colorNumbersTried(const Trace& trace) {
    // traceExtractions always tries the control id, so a trace from it has at least one
    // extraction; on an empty Trace this would wrap round.
    return trace.extractions - 1;
}

std::size_t numbersUsed(const Trace& trace) {
    return 1 + 4 * trace.groups;
}

std::size_t numbersReadInGroup(const Trace& trace) {
    const std::size_t tried = colorNumbersTried(trace);
    // The last number tried is the one that failed, so it is taken off first. One full group, two
    // numbers and a failure make 7 tried: (7 - 1) % 4 = 2.
    return tried == 0 ? 0 : (tried - 1) % 4;
}

std::string plainText(float value) {
    // Zero is handled apart because -0 is not below 0, so the sign test at the end would lose its
    // minus.
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    char text[32];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(text, written.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // digits * 10^exponent, with point digits before the decimal point.
    const int point = std::stoi(scientific.substr(e + 1)) + 1;
    // 255 is written 2.55e+02: digits 255, point 3, exponent 0, so no zeros are added. 86.5 has
    // digits 865 and point 2 and splits into 86 and 5. 0.25 has digits 25 and point 0 and goes
    // behind "0.".
    const int exponent = point - static_cast<int>(digits.size());
    std::string plain;
    if (point > 21 || point < -6) {
        plain = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "e" +
                std::to_string(point - 1);
    } else if (exponent >= 0) {
        plain = digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else if (point <= 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return (value < 0 ? "-" : "") + plain;
}
