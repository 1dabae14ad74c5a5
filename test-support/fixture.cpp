/*
 * Compares logs, makes test names and drives the script for the native tests. SetUp enters a new
 * folder and resets host and plug-in; loadAndStart must come next, and each later step, decide or
 * press resumes the script once more.
 */
#include "test-support/fixture.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "host/entry.h"

::testing::AssertionResult sameLines(const char* actualText, const char* expectedText,
                                     const std::vector<std::string>& actual,
                                     const std::vector<std::string>& expected) {
    std::size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) {
        ++first;
    }
    if (first == actual.size() && first == expected.size()) {
        return ::testing::AssertionSuccess();
    }
    constexpr std::size_t around = 3;
    // The differing line is marked ">"; a list that ends before it says so there.
    auto show = [first](std::ostream& out, const std::vector<std::string>& lines, std::size_t from) {
        for (std::size_t i = from; i <= first + around && i < lines.size(); ++i) {
            out << "      " << i + 1 << (i == first ? " > " : "   ") << '"' << lines[i] << "\"\n";
        }
        // Five lines against seven that begin alike give first = 5, and the shorter list shows "6
        // > (no line)".
        if (first >= lines.size()) {
            out << "      " << first + 1 << " > (no line)\n";
        }
    };
    const std::size_t from = first > around ? first - around : 0;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    std::ostringstream text;
    text << actualText << " (" << actual.size() << " lines) and " << expectedText << " (" << expected.size()
         << " lines) differ first at line " << first + 1 << ":\n";
    text << "  expected:\n";
    show(text, expected, from);
    text << "  actual:\n";
    show(text, actual, from);
    return failure << text.str();
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << "no line \"" << line << "\"";
    // EXPECT_NE lets the test go on, so a missing line yields lines.size(), which is no valid
    // index.
    return static_cast<std::size_t>(found - lines.begin());
}

std::string testName(const std::string& text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            // "-1.5" becomes "minus_1_5" and "a-1" becomes "a_minus_1"; a hyphen before anything
            // but a digit is a plain separator.
            name += (name.empty() || name.back() == '_') ? "minus_" : "_minus_";
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

void PluginTest::SetUp() {
    // Changes the working directory, where readSettings looks for its file.
    folder.emplace("plumewake");
    workDir = folder->folder();
    resetHost();
    resetPluginState();
}

void PluginTest::TearDown() {
    // The script stops before the state it works on is reset.
    stopScript();
    resetPluginState();
    resetHost();
    folder.reset();
}

void PluginTest::loadAndStart() {
    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    resumeScript();
}

void PluginTest::step() { resumeScript(); }

void PluginTest::decide(std::uint64_t advance) {
    // updateSmoke still skips at exactly 200 ms, hence the default of 201.
    world.clock += advance;
    resumeScript();
}

void PluginTest::press() {
    world.justPressed = 1;
    decide();
    // Cleared so that the next decision does not toggle the smoke again.
    world.justPressed = 0;
}
