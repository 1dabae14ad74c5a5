/*
 * Compares file names without regard to case and explains the endings that Windows hides. It works
 * on strings alone and touches no file system.
 */
#include "tools/check/names.h"

#include <algorithm>
#include <cctype>

#include "tools/check/reading.h"

namespace {

const char* const hiddenEndings = " Windows hides known file endings, so a file saved as \"Plumewake.ini\" "
                                  "from Notepad is often really named \"Plumewake.ini.txt\"; in Explorer, "
                                  "View > File name extensions shows the whole name.";

} // namespace

std::string lowercase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool namesThePluginsFile(const std::string& fileName) {
    return lowercase(fileName) == "plumewake.ini";
}

std::string hiddenEnding(const std::string& whole) {
    const std::string name = lowercase(whole);
    // More than four characters, so a file named just ".txt" does not count.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
        return hiddenEndings;
    }
    const std::size_t last = name.rfind('.');
    // With the only dot at index 0, last - 1 would wrap round, hence the test for 0.
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('.', last - 1);
    // Both endings must have one to four characters after their dot. In "Plumewake.ini.ini" the
    // dots lie at 9 and 13 of 17 characters, so both distances are 4 and it passes.
    if (before == std::string::npos || last - before < 2 || last - before > 5 || name.size() - last < 2 ||
        name.size() - last > 5) {
        return {};
    }
    return " Windows hides known file endings, so Explorer shows this file as \"" + escaped(whole.substr(0, last)) +
           "\" while its whole name is \"" + escaped(whole) + "\"; in Explorer, View > File name extensions shows the whole name.";
}
