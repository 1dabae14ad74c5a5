// Module entry and the script's main function.
#include "host/entry.h"
#include "host/script_hook.h"
#include "log/log.h"
#include "settings/settings.h"
#include "smoke/smoke.h"

[[noreturn]] void runScriptLoop() {
    for (;;) {
        updateSmoke();
        scriptWait(0);
    }
}

// Start-up outcomes are not checked: the loop runs with whatever the log and settings gave.
void ScriptMain() {
    openLog();
    readSettings();
    runScriptLoop();
}

// Registration only: the loader lock is held here, so nothing else is done, no file opened.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        scriptRegister(module, ScriptMain);
        break;
    case DLL_PROCESS_DETACH:
        scriptUnregister(module);
        break;
    default:
        break;
    }
    return 1;
}
