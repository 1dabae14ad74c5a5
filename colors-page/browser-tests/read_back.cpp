// plumewake-read-back FILE: reads FILE with the plug-in's own reader, as readSettings reads
// Plumewake.ini, and prints what it stored, the floats as their 32-bit patterns:
//     control 86
//     group 437f0000 00000000 00000000 3fc00000
// plumewake-read-back --log FILE: the lines the reader writes to Plumewake.log instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "log/log.h"

#include "settings/settings.h"

namespace {

std::uint32_t bits(float value) {
    std::uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

} // namespace

int main(int argc, char** argv) {
    const bool log = argc == 3 && std::strcmp(argv[1], "--log") == 0;
    if (argc != 2 && !log) {
        std::fprintf(stderr, "usage: plumewake-read-back [--log] FILE\n");
        return 2;
    }
    std::ifstream file(argv[argc - 1]);
    if (log) {
        // The log stream, never opened here, writes to standard output instead of a file.
        std::ostream& stream = logStream;
        stream.rdbuf(std::cout.rdbuf());
        stream.clear();
        readSettingsFrom(file);
        std::cout.flush();
        return 0;
    }
    // The log is never opened, so the reader's lines go nowhere.
    readSettingsFrom(file);
    std::printf("control %d\n", static_cast<int>(toggleControl));
    for (const SmokeColor& color : smokeColors) {
        std::printf("group %08x %08x %08x %08x\n", bits(color.r), bits(color.g), bits(color.b), bits(color.scale));
    }
    return 0;
}
