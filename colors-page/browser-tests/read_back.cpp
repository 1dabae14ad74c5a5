// plumewake-read-back FILE: reads FILE with the plug-in's own reader, as readSettings reads
// Plumewake.ini, and prints what it stored, the floats as their 32-bit patterns:
//     control 86
//     group 437f0000 00000000 00000000 3fc00000
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "settings/settings.h"

namespace {

std::uint32_t bits(float value) {
    std::uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plumewake-read-back FILE\n");
        return 2;
    }
    // The log is never opened, so the reader's lines go nowhere.
    std::ifstream file(argv[1]);
    readSettingsFrom(file);
    std::printf("control %d\n", static_cast<int>(toggleControl));
    for (const SmokeColor& color : smokeColors) {
        std::printf("group %08x %08x %08x %08x\n", bits(color.r), bits(color.g), bits(color.b), bits(color.scale));
    }
    return 0;
}
