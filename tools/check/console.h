// The one place that knows the checker's console: the Windows console or a terminal. Everything
// else sees the plain facts below.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the checker's standard output goes to.
struct Console {
    bool isConsole = false; // a console window or terminal, not a file or a pipe
    std::size_t width = 80; // its columns; 80 when it is none
    bool colors = false;    // it shows true-colour sequences (on Windows: virtual terminal processing is on)
    bool ownWindow = false; // the console window is the checker's alone: Explorer started it by a double-click
};

// Looks at standard output and, in a Windows console, switches on virtual terminal processing.
Console openConsole();

// Waits until Enter is pressed or the input ends.
void waitForEnter();

// The arguments after the program's name, in UTF-8. On Windows they are read as the wide command
// line: argv holds them in the ANSI code page, which cannot name every file a player can.
std::vector<std::string> commandLine(int argc, char** argv);
