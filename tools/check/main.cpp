// plumewake-check [FILE]: explains how the plug-in reads FILE, by default Plumewake.ini in the
// current folder. Exit status 0: the whole file is used; 1: part of it is ignored; 2: unreadable.
#include <cstring>
#include <iostream>

#include "tools/check/check.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::cout << "usage: plumewake-check [FILE]\n"
                     "Reads FILE (by default Plumewake.ini in the current folder) as the Plumewake "
                     "plug-in does,\nshows what the plug-in will use and explains what it ignores. "
                     "Never changes the file.\n"
                     "Exit status: 0 the whole file is used, 1 part of it is ignored, 2 it cannot be read.\n";
        return argc > 2 ? unreadable : wholeFileUsed;
    }
    return checkSettingsFile(argc == 2 ? argv[1] : "Plumewake.ini", std::cout).status;
}
