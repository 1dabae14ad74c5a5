#include "tools/check/reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>

#include "log/log.h"
#include "settings/number_reading.h"
#include "test-support/reset_state.h"

namespace {

template <typename T> bool atLimit(T value) {
    return value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::lowest();
}

} // namespace

std::vector<std::string> readLikeThePlugIn(std::istream& file) {
    resetLogAndSettings();
    // Pointed at memory, the log stream keeps the reader's lines and no Plumewake.log is made.
    std::ostringstream captured;
    std::ostream& log = logStream;
    const std::ios::iostate state = log.rdstate();
    std::streambuf* own = log.rdbuf(captured.rdbuf());
    readSettingsFrom(file);
    log.rdbuf(own);
    log.clear(state);

    std::vector<std::string> lines;
    std::istringstream text(captured.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool isSpace(char c) {
    return std::isspace(c, std::locale::classic());
}

// The stream's own rules decide, on a copy of the text, so the outcome matches the reader's.
Trace traceExtractions(const std::string& text) {
    Trace trace;
    std::istringstream in(text);
    in.imbue(settingsLocale());
    auto position = [&] {
        const std::streamoff at = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        return at < 0 ? text.size() : static_cast<std::size_t>(at);
    };
    auto extract = [&](auto& value) {
        Extraction number;
        number.begin = position();
        while (number.begin < text.size() && isSpace(text[number.begin])) {
            ++number.begin;
        }
        in >> value;
        number.end = position();
        number.failed = in.fail();
        number.clamped = number.failed && number.end > number.begin && atLimit(value);
        trace.numbers.push_back(number);
        return !number.failed;
    };
    if (extract(trace.control)) {
        for (;;) {
            SmokeColor color;
            if (!extract(color.r) || !extract(color.g) || !extract(color.b) || !extract(color.scale)) {
                break;
            }
            trace.colors.push_back(color);
        }
    }
    return trace;
}

bool sameAsThePlugIn(const Trace& trace) {
    if (trace.control != toggleControl || trace.colors.size() != smokeColors.size()) {
        return false;
    }
    for (std::size_t i = 0; i < smokeColors.size(); ++i) {
        const SmokeColor& a = trace.colors[i];
        const SmokeColor& b = smokeColors[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.scale != b.scale) {
            return false;
        }
    }
    return true;
}

std::string escaped(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "<%02X>", c);
            shown += escape;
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
    return text.substr(position, end - position);
}

ReadingStop stopAt(const std::string& text, std::size_t position) {
    ReadingStop stop;
    stop.place = ReadingStop::atText;
    stop.line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++stop.line;
            lineStart = i + 1;
        }
    }
    stop.column = position - lineStart + 1;
    return stop;
}

std::string where(const std::string& text, std::size_t position) {
    const ReadingStop stop = stopAt(text, position);
    return "line " + std::to_string(stop.line) + ", column " + std::to_string(stop.column);
}

std::string itemsFrom(const std::string& text, std::size_t position) {
    std::vector<std::string> items;
    std::istringstream rest(text.substr(position));
    rest.imbue(std::locale::classic());
    for (std::string item; rest >> item;) {
        items.push_back(item);
    }
    std::string shown;
    for (std::size_t i = 0; i < items.size() && i < 12; ++i) {
        shown += (i ? " " : "") + escaped(items[i]);
    }
    if (items.size() > 12) {
        shown += " ... (" + std::to_string(items.size()) + " items in all)";
    }
    return shown;
}

bool holdsText(const std::string& bytes) {
    for (char c : bytes) {
        if (!isSpace(c)) {
            return true;
        }
    }
    return false;
}

std::size_t numbersReadInGroup(const Trace& trace) {
    return trace.numbers.size() == 1 ? 0 : (trace.numbers.size() - 2) % 4;
}

std::string shortestText(float value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string plainText(float value) {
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
