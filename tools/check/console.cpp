#include "tools/check/console.h"

#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

Console openConsole() {
    Console console;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) {
        return console;
    }
    console.isConsole = true;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(out, &screen) && screen.srWindow.Right > screen.srWindow.Left) {
        console.width = static_cast<std::size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
    }
    // Consoles before Windows 10 refuse the mode: they get plain text.
    console.colours = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                      SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    // A command prompt shares its console with the checker; Explorer gives it a window of its own.
    DWORD processes[2];
    console.ownWindow = GetConsoleProcessList(processes, 2) == 1;
    return console;
}

#else
#include <sys/ioctl.h>
#include <unistd.h>

Console openConsole() {
    Console console;
    if (!isatty(STDOUT_FILENO)) {
        return console;
    }
    console.isConsole = true;
    console.colours = true;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        console.width = size.ws_col;
    }
    return console;
}
#endif

void waitForEnter() {
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}
