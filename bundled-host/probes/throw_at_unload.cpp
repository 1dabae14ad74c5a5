// A probe plug-in whose static destructor throws and catches, after its DllMain gave the C++
// runtime's exception pool back as the plug-in's does at FreeLibrary. It writes what it saw to
// Plumewake.log. With settings that say "exit", its script ends the process with the module still
// loaded instead, which must also exit cleanly, the pool kept.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/runtime_pool.h"
#include "host/script_hook.h"

namespace {

bool detached = false;
bool poolReleased = false;
volatile ULONGLONG lastTick = 0;

void writeLog(const std::string& text) {
    if (std::FILE* log = std::fopen("Plumewake.log", "wb")) {
        std::fputs(text.c_str(), log);
        std::fclose(log);
    }
}

struct ThrowsOnUnload {
    ~ThrowsOnUnload() {
        std::string seen = std::string("destructor after DllMain's detach: ") + (detached ? "yes" : "no") +
                           "\npool given back: " + (poolReleased ? "yes" : "no") + "\n";
        try {
            throw std::runtime_error(std::string(200, 'x'));
        } catch (const std::runtime_error& error) {
            seen += "caught " + std::to_string(std::string(error.what()).size()) + " characters\n";
        }
        writeLog(seen);
    }
} throwsOnUnload;

bool settingsSayExit() {
    char word[8] = "";
    std::FILE* settings = std::fopen("Plumewake.ini", "rb");
    if (!settings) {
        return false;
    }
    bool exits = std::fscanf(settings, "%7s", word) == 1 && std::string(word) == "exit";
    std::fclose(settings);
    return exits;
}

void probeScript() {
    bool exits = settingsSayExit();
    for (;;) {
        lastTick = GetTickCount64();
        if (exits) {
            // No FreeLibrary: the loader detaches the module with a reserved pointer.
            ExitProcess(0);
        }
        scriptWait(0);
    }
}

} // namespace

// The plug-in's DllMain, noting for the destructor what it did.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        scriptRegister(module, probeScript);
        break;
    case DLL_PROCESS_DETACH:
        scriptUnregister(module);
        if (!reserved) {
            releaseRuntimePool();
            poolReleased = true;
        }
        detached = true;
        break;
    default:
        break;
    }
    return 1;
}
