// Module entry and the script's main function.
#include "host/entry.h"
#include "host/runtime_pool.h"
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

// Registration only: the loader lock is held here, so nothing else is done, no file opened. But
// FreeLibrary (no reserved pointer) also gives back the runtime's exception pool, one free, or
// every reload would keep it; at process exit the system takes everything back anyway.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        scriptRegister(module, ScriptMain);
        break;
    case DLL_PROCESS_DETACH:
        scriptUnregister(module);
        if (!reserved) {
            releaseRuntimePool();
        }
        break;
    default:
        break;
    }
    return 1;
}
