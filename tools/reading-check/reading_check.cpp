// The settings reader of this build on generated files, each written to Plumewake.ini and read by
// readSettings with the log open, as at the script's start. The Windows build writes one digest
// per file; the native build reads the same files and compares its digests with those.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "command-line/command_line.h"
#include "host/load_state.h"
#include "host/platform.h"
#include "support-base/files.h"
#include "test-support/settings_cases.h"
#include "tools/check/repair.h"
#include "tools/reading-check/settings_generator.h"

namespace {

// Bytes as a digest shows them: printable ASCII as it is; the rest, the backslash and the separator
// '|' as \xNN.
std::string digestEscaped(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 0x20 || byte >= 0x7F || byte == '\\' || byte == '|') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

// FNV-1a: names the file's bytes, so that generators that went apart are not taken for readers.
std::uint64_t hashOf(const std::string& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3u;
    }
    return hash;
}

// The log's lines, each ended by the platform's line end, joined by '|'; anything else shows escaped.
std::string logDigest(const std::string& log) {
#ifdef _WIN32
    const std::string lineEnd = "\r\n";
#else
    const std::string lineEnd = "\n";
#endif
    std::string lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size()) {
        lines += (start == 0 ? "" : "|") + digestEscaped(log.substr(start, end - start));
    }
    if (start < log.size()) {
        lines += "|<no line end>" + digestEscaped(log.substr(start));
    }
    return lines;
}

struct Reading {
    std::string digest;
    std::string values; // the digest's control, count and float bits, without the log
    std::size_t colors = 0;
    bool clamped = false;
    std::size_t subnormals = 0;
    std::size_t huge = 0; // magnitudes of 1e38 and more
};

std::string valuesOf(std::int32_t control, const std::vector<SmokeColor>& colors) {
    char head[48];
    std::snprintf(head, sizeof head, "control %" PRId32 " colors %zu", control, colors.size());
    std::string values = head;
    for (const SmokeColor& color : colors) {
        for (float value : {color.r, color.g, color.b, color.scale}) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            char hex[10];
            std::snprintf(hex, sizeof hex, " %08" PRIX32, bits);
            values += hex;
        }
    }
    return values;
}

// One start-up of the plug-in on these bytes: control, each group's float bits, the log.
Reading readFile(const std::string& bytes) {
    resetLogAndSettings();
    writeBytes("Plumewake.ini", bytes);
    openLog();
    readSettings();
    Reading reading;
    reading.values = valuesOf(toggleControl, smokeColors);
    for (const SmokeColor& color : smokeColors) {
        for (float value : {color.r, color.g, color.b, color.scale}) {
            reading.subnormals += std::fpclassify(value) == FP_SUBNORMAL;
            reading.huge += std::fabs(value) >= 1e38f;
        }
    }
    reading.digest = reading.values + " log " + logDigest(readBytes("Plumewake.log"));
    reading.colors = smokeColors.size();
    reading.clamped = toggleControl == INT32_MAX || toggleControl == INT32_MIN;
    return reading;
}

// The file's number and the name of its bytes, then what was read.
std::string digestLine(std::size_t index, const std::string& bytes, const Reading& reading) {
    char head[48];
    std::snprintf(head, sizeof head, "%zu %016" PRIX64 " ", index, hashOf(bytes));
    return head + reading.digest;
}

int writeDigests(std::uint64_t seed, std::size_t count, const char* name) {
    std::ofstream digests(name, std::ios::binary | std::ios::trunc);
    Random random{seed};
    for (std::size_t i = 0; i < count; ++i) {
        std::string bytes = makeSettingsFile(random);
        digests << digestLine(i, bytes, readFile(bytes)) << '\n';
    }
    resetLogAndSettings();
    digests.close();
    if (!digests) {
        std::printf("reading_check: cannot write %s\n", name);
        return 1;
    }
    return 0;
}

// The library's reading of the text, in the digest's form.
std::string libraryValues(const std::string& text) {
    const LibraryReading library = oracleRead(text);
    return valuesOf(library.control, library.colors);
}

// The longest run of the characters a number is made of.
std::size_t longestNumberRun(const std::string& bytes) {
    std::size_t longest = 0, run = 0;
    for (char c : bytes) {
        bool part = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        run = part ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return longest;
}

bool contains(const std::string& bytes, const char* what, std::size_t size) {
    return bytes.find(std::string(what, size)) != std::string::npos;
}

int compareDigests(std::uint64_t seed, std::size_t count, const char* name) {
    std::ifstream digests(name, std::ios::binary);
    if (!digests) {
        std::printf("reading_check: cannot read %s\n", name);
        return 1;
    }
    Random random{seed};
    std::size_t agree = 0, differ = 0, textModeChanged = 0, libraryDiffer = 0;
    std::size_t ctrlZ = 0, crlf = 0, loneCr = 0, nul = 0, bom = 0;
    std::size_t colors = 0, noColors = 0, clamped = 0, subnormals = 0, huge = 0;
    std::size_t longNumbers = 0, longest = 0;
    std::size_t repairsWritten = 0, repairsRefused = 0, repairsLost = 0;
    std::string windows;
    for (std::size_t i = 0; i < count; ++i) {
        std::string bytes = makeSettingsFile(random);
        std::string text = windowsTextMode(bytes);
        // The Windows stream hands the reader what its text mode makes of the bytes.
        Reading reading = readFile(text);
        if (text != bytes) {
            textModeChanged += readFile(bytes).digest != reading.digest;
        }
        if (reading.values != libraryValues(text) && ++libraryDiffer <= 10) {
            std::printf("DIFFERS from the library's extraction, file %zu: %s\n  library: %s\n  native:  %s\n", i,
                        digestEscaped(bytes).c_str(), libraryValues(text).c_str(), reading.values.c_str());
        }
        // A repair writes only what keeps every number the player wrote: of the file, and of the
        // file with its second line marked as a note, as players set colours aside.
        const std::size_t second = bytes.find('\n');
        for (const std::string& repaired : {bytes, bytes.substr(0, second + 1) + "# " + bytes.substr(second + 1)}) {
            const Repair repair = repairSettings(repaired);
            (repair.written ? repairsWritten : repairsRefused) += 1;
            const std::string lost = repair.written ? lostNumber(repair.text, repair.kept, repair.bytes) : "";
            if (!lost.empty() && ++repairsLost <= 10) {
                std::printf("LOSES A NUMBER in the repair of file %zu: %s\n  %s\n", i,
                            digestEscaped(repaired).c_str(), lost.c_str());
            }
        }
        std::string native = digestLine(i, bytes, reading);
        if (!std::getline(digests, windows)) {
            windows = "<no digest>";
        }
        if (windows == native) {
            ++agree;
        } else if (++differ <= 10) {
            std::printf("DIFFERS file %zu: %s\n  windows: %s\n  native:  %s\n", i, digestEscaped(bytes).c_str(),
                        windows.c_str(), native.c_str());
        }
        ctrlZ += contains(bytes, "\x1a", 1);
        crlf += contains(bytes, "\r\n", 2);
        loneCr += text.find('\r') != std::string::npos;
        nul += contains(bytes, "\0", 1);
        bom += contains(bytes, "\xEF\xBB\xBF", 3);
        std::size_t run = longestNumberRun(bytes);
        longNumbers += run >= 1000;
        longest = run > longest ? run : longest;
        colors += reading.colors;
        noColors += reading.colors == 0;
        clamped += reading.clamped;
        subnormals += reading.subnormals;
        huge += reading.huge;
    }
    resetLogAndSettings();
    if (std::getline(digests, windows)) {
        ++differ;
        std::printf("DIFFERS: the Windows digests go on after file %zu: %s\n", count - 1, windows.c_str());
    }
    std::printf("reading: %zu files from seed %" PRIu64 ", %zu agree between the Windows build and the native one, "
                "%zu differ\n", count, seed, agree, differ);
    std::printf("reading: natively, %zu files read apart from the library's own extraction\n", libraryDiffer);
    std::printf("reading: %zu files with a number of 1000 characters or more, the longest %zu\n", longNumbers,
                longest);
    std::printf("reading: files with a Ctrl-Z %zu, a CR LF %zu, a lone CR %zu, a NUL %zu, a byte-order mark %zu; "
                "text mode changed the outcome of %zu\n", ctrlZ, crlf, loneCr, nul, bom, textModeChanged);
    std::printf("reading: %zu groups stored, %zu files without one, %zu control ids clamped, %zu subnormal and "
                "%zu huge values (1e38 and above) stored\n", colors, noColors, clamped, subnormals, huge);
    std::printf("reading: repairs %zu written, %zu refused, %zu written that lose a number\n", repairsWritten,
                repairsRefused, repairsLost);
    return differ == 0 && libraryDiffer == 0 && repairsLost == 0 ? 0 : 1;
}

const char usage[] =
    "usage: reading_check [--seed S] --count N (--digests FILE | --compare FILE)\n"
    "  --seed S        the generator's seed, a whole number (default 0)\n"
    "  --count N       files to generate and read\n"
    "  --digests FILE  write one digest line per file to FILE\n"
    "  --compare FILE  compare this build's digests with those in FILE, reading each file as the\n"
    "                  Windows text mode hands it over, and print the figures\n"
    "  --help          this text\n"
    "Exit status: 0 done and every file agrees, 1 a disagreement or a file error, 2 a malformed\n"
    "command line.\n";

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
    unsigned long long seed = 0;
    unsigned long long count = 0;
    std::string digests;
    std::string compare;
    CommandLine line("reading_check", usage);
    line.number("--seed", seed);
    line.number("--count", count);
    line.text("--digests", digests);
    line.text("--compare", compare);
    line.read(argc, argv);
    if (count == 0 || digests.empty() == compare.empty()) {
        line.refuse("needs a count above 0 and one of --digests and --compare");
    }
    return !digests.empty() ? writeDigests(seed, count, digests.c_str()) : compareDigests(seed, count, compare.c_str());
}
