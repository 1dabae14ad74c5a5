// The formatting and settings tables, run in the Windows build under Wine: its C runtime, its
// streams and its text mode are not the native tests'. It has its own small harness because
// GoogleTest does not build with MinGW-w64's win32 thread model, the one the plug-in is built with.
#include <cstdio>
#include <filesystem>

#include "host/load_state.h"
#include "host/platform.h"
#include "support-base/files.h"
#include "test-support/format_cases.h"
#include "test-support/long_numbers.h"
#include "test-support/settings_cases.h"

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what, const std::string& got, const std::string& expected) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED %s\n  got:      %s\n  expected: %s\n", what.c_str(), got.c_str(), expected.c_str());
}

void checkFormatting() {
    for (const FormatCase& row : formatCases) {
        std::string got = formatted(row);
        check(got == row.expected, "format", got, row.expected);
    }
}

void checkLineEnds() {
    resetLogAndSettings();
    writeBytes("Plumewake.log", "stale\n");
    openLog();
    logLine("control pressed");
    logValue("check bone index %u", 3);
    logLine("");
    std::string got = readBytes("Plumewake.log");
    check(got == "control pressed\r\ncheck bone index 3\r\n\r\n", "CRLF line ends", got, "");
}

void checkSettings() {
    for (const SettingsCase& row : settingsCases()) {
        resetLogAndSettings();
        placeSettingsFile(row.content, row.size);
        openLog();
        readSettings();
        std::string what = std::string("settings: ") + row.what;
        check(toggleControl == row.control, what + ": control", std::to_string(toggleControl),
              std::to_string(row.control));
        check(storedColors() == row.colors, what + ": colours", std::to_string(smokeColors.size()),
              std::to_string(row.colors.size()));
        std::string got = readBytes("Plumewake.log");
        std::string expected = withLineEnds(expectedLogLines(row), "\r\n");
        check(got == expected, what + ": log", got, expected);
    }
    std::filesystem::remove_all("Plumewake.ini");
}

void checkLongNumbers() {
    const std::locale settings = settingsLocale();
    for (const LongNumber& number : longNumbers()) {
        FloatRead got = extractFloat(number.text + " 1", settings);
        bool tooLarge = got.state == std::ios_base::failbit;
        check(got.bits == number.bits && (tooLarge || got.state == std::ios_base::goodbit) && tooLarge == number.failed,
              std::string("long number: ") + number.what, std::to_string(got.bits) + (tooLarge ? " failed" : ""),
              std::to_string(number.bits) + (number.failed ? " failed" : ""));
    }
}

} // namespace

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    checkFormatting();
    checkLineEnds();
    checkSettings();
    checkLongNumbers();
    // Worded unlike the run's final "N passed, M failed", which counts this whole program as one test.
    std::printf("windows_check: %d checks held, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
