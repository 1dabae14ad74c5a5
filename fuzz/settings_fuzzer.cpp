// Feeds arbitrary bytes to readSettings as the content of Plumewake.ini and checks what it made of
// them: besides no crash, leak or sanitizer report, the globals and the log must agree exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/input_folder.h"
#include "host/load_state.h"
#include "log/log.h"
#include "settings/settings.h"
#include "support-base/files.h"
#include "test-support/settings_cases.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "settings invariant broken: %s\n%s\n", what, detail.c_str());
    leaveInputFolder();
    std::abort();
}

// Every number the reader takes needs at least one digit, and no two numbers share a run of
// digits, so the runs bound how many numbers a file can yield.
std::size_t digitRuns(const std::uint8_t* data, std::size_t size) {
    std::size_t runs = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < size; ++i) {
        bool digit = data[i] >= '0' && data[i] <= '9';
        runs += digit && !inRun;
        inRun = digit;
    }
    return runs;
}

std::string bitsOf(const SmokeColor& color) {
    std::string bits;
    for (float value : {color.r, color.g, color.b, color.scale}) {
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        bits += " " + std::to_string(word);
    }
    return bits;
}

// The library's reading of the input: the control id and each stored group's float bits.
std::string libraryReading(const std::uint8_t* data, std::size_t size) {
    const LibraryReading library = oracleRead(std::string(reinterpret_cast<const char*>(data), size));
    std::string reading = std::to_string(library.control);
    for (const SmokeColor& color : library.colors) {
        reading += bitsOf(color);
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeInputFolder("plumewake-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterInputFolderWith(data, size);
    // The globals as at module load, and a fresh log, for every input.
    resetLogAndSettings();
    openLog();

    readSettings();
    logStream.flush();

    std::size_t runs = digitRuns(data, size);
    if (!smokeColors.empty() && 4 * smokeColors.size() + 1 > runs) {
        fail("more colour groups than the numbers in the file allow",
             std::to_string(smokeColors.size()) + " groups from " + std::to_string(runs) + " digit runs");
    }
    std::string reading = std::to_string(toggleControl);
    for (const SmokeColor& color : smokeColors) {
        reading += bitsOf(color);
    }
    std::string library = libraryReading(data, size);
    if (reading != library) {
        fail("the reader and the library's extraction read the file apart",
             "reader:  " + reading + "\nlibrary: " + library);
    }
    std::string log = readBytes("Plumewake.log");
    std::string expected = withLineEnds(logLinesOfGlobals(), "\n");
    if (log != expected) {
        fail("the log is not the control line, the marker and one line per stored group",
             "log:\n" + log + "expected:\n" + expected);
    }
    leaveInputFolder();
    return 0;
}
