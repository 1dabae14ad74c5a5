#include "tools/check/console.h"

#include <cstdio>

#ifdef _WIN32
#include <cstring>
#include <iostream>
#include <streambuf>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The report's UTF-8 handed to a console as UTF-16: the C runtime would take each byte as a
// character of its own code page, and show a player's "８６" as "ï¼ï¼".
class ConsoleText : public std::streambuf {
public:
    explicit ConsoleText(HANDLE handle) : console(handle) { setp(buffer, buffer + sizeof buffer); }

protected:
    int overflow(int c) override {
        sync();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // Writes the whole characters; the start of one cut by the buffer's end waits for the rest.
    int sync() override {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        std::size_t whole = size;
        std::size_t lead = size;
        while (lead > 0 && size - lead < 4 && (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead > 0) {
            const unsigned char first = static_cast<unsigned char>(buffer[lead - 1]);
            const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            whole = size - (lead - 1) < length ? lead - 1 : size;
        }
        if (whole > 0) {
            wchar_t wide[sizeof buffer];
            const int units = MultiByteToWideChar(CP_UTF8, 0, buffer, static_cast<int>(whole), wide,
                                                  static_cast<int>(sizeof buffer));
            DWORD written = 0;
            WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr);
        }
        std::memmove(buffer, buffer + whole, size - whole);
        setp(buffer, buffer + sizeof buffer);
        pbump(static_cast<int>(size - whole));
        return 0;
    }

private:
    HANDLE console;
    char buffer[4096];
};

// Points the stream at the console when the handle is one. The buffer is never freed: the
// runtime flushes std::cout after every static object of this file is gone.
void writeWide(std::ostream& stream, DWORD handle) {
    const HANDLE console = GetStdHandle(handle);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && console != nullptr && GetConsoleMode(console, &mode)) {
        stream.flush();
        stream.rdbuf(new ConsoleText(console));
    }
}

// Whether the console acts on the sequences instead of printing them: a reset written where the
// cursor stands leaves it there. Wine's console takes the mode yet prints the sequences as text;
// what it printed is blanked out again.
bool sequencesTakeEffect(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO before;
    CONSOLE_SCREEN_BUFFER_INFO after;
    DWORD written = 0;
    if (!GetConsoleScreenBufferInfo(out, &before) || !WriteConsoleA(out, "\x1b[0m", 4, &written, nullptr) ||
        !GetConsoleScreenBufferInfo(out, &after)) {
        return false;
    }
    if (after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    SetConsoleCursorPosition(out, before.dwCursorPosition);
    WriteConsoleA(out, "    ", 4, &written, nullptr);
    SetConsoleCursorPosition(out, before.dwCursorPosition);
    return false;
}

} // namespace

Console openConsole() {
    Console console;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) {
        return console;
    }
    console.isConsole = true;
    writeWide(std::cout, STD_OUTPUT_HANDLE);
    writeWide(std::cerr, STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(out, &screen) && screen.srWindow.Right > screen.srWindow.Left) {
        console.width = static_cast<std::size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
    }
    // Consoles before Windows 10 refuse the mode, others take it and do nothing with it: colours
    // only when the mode reads back on and a sequence leaves no trace on the screen.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    DWORD now = 0;
    console.colors = GetConsoleMode(out, &now) && (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
                      sequencesTakeEffect(out);
    // A command prompt shares its console with the checker; Explorer gives it a window of its own.
    DWORD processes[2];
    console.ownWindow = GetConsoleProcessList(processes, 2) == 1;
    return console;
}

std::vector<std::string> commandLine(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &argument[0], size, nullptr, nullptr);
        argument.resize(argument.size() - 1);
        arguments.push_back(argument);
    }
    LocalFree(wide);
    return arguments;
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
    console.colors = true;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        console.width = size.ws_col;
    }
    return console;
}

std::vector<std::string> commandLine(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
#endif

void waitForEnter() {
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}
