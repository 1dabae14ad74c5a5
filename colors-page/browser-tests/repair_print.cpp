// plumewake-repair-print FILE: the checker's repair of FILE in the form the page's tests compare:
// the changes, one a line, then why nothing is written or the repaired bytes in hexadecimal.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/check/repair.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plumewake-repair-print FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const Repair repair = repairSettings(bytes.str());
    for (const std::string& change : repair.changes) {
        std::printf("%s\n", change.c_str());
    }
    if (!repair.written) {
        std::printf("nothing written: %s\n", repair.refusal.c_str());
        return 0;
    }
    std::printf("repaired ");
    for (unsigned char c : repair.bytes) {
        std::printf("%02x", c);
    }
    std::printf("\n");
    return 0;
}
