/*
 * Splits text at its newlines, then breaks each line at spaces into rows that fit the width,
 * unless the line begins with keepWhole. A stretch with no usable space stays whole and overruns
 * its row. Each row ends with a newline, even if the text's last line had none.
 */
#include <algorithm>
#include <string>

#include "tools/check/check.h"

namespace {

// Appends the line wrapped at spaces to most columns. Colour sequences take no column, and the
// spaces of a colour block are not places to break.
void wrapLine(const std::string& line, std::size_t most, std::string& result) {
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    // Later rows sit two columns deeper than an indented line: with most 19, an indent of 6 gives
    // 8, but 7 gives none.
    const std::string goOn(indent > 0 && indent + 2 < most / 2 ? indent + 2 : 0, ' ');
    std::string prefix;
    for (std::size_t start = 0;;) {
        std::size_t lastFit = std::string::npos;  // the last space where the line may break in time
        std::size_t firstLate = std::string::npos; // else the first space after that
        std::size_t columns = prefix.size();
        bool inColor = false;
        std::size_t i = start;
        while (i < line.size() && firstLate == std::string::npos && (lastFit == std::string::npos || columns <= most)) {
            if (line[i] == '\x1b') {
                // Without a closing m, the rest of the line counts as the sequence.
                const std::size_t m = std::min(line.find('m', i), line.size() - 1);
                inColor = line.compare(i, m + 1 - i, "\x1b[0m") != 0;
                i = m + 1;
                continue;
            }
            // The space is dropped at a break, so exactly most columns before it still fit. One at
            // start is passed over, or the row would be empty.
            if (line[i] == ' ' && !inColor && i > start && i >= indent) {
                (columns <= most ? lastFit : firstLate) = i;
            }
            ++columns;
            ++i;
        }
        // The remainder fits, so spaces noted on the way must not split it.
        if (i == line.size() && columns <= most) {
            lastFit = firstLate = std::string::npos;
        }
        const std::size_t cut = lastFit != std::string::npos ? lastFit : firstLate;
        if (cut == std::string::npos) {
            result.append(prefix).append(line, start, std::string::npos).append("\n");
            return;
        }
        result.append(prefix).append(line, start, cut - start).append("\n");
        start = cut + 1;
        prefix = goOn;
    }
}

} // namespace

std::string wrapped(const std::string& text, std::size_t width) {
    // Testing width first keeps a width of 0 from wrapping round.
    const std::size_t most = width > 20 ? width - 1 : 19;
    std::string result;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        if (text[begin] == keepWhole) {
            result.append(text, begin + 1, end - begin - 1).append("\n");
        } else {
            wrapLine(text.substr(begin, end - begin), most, result);
        }
        begin = end + 1;
    }
    return result;
}
