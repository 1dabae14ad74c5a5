/*
 * The module registers probeScript at load and unregisters at unload; thread notifications fall
 * through and still return success.
 */
#include "bundled-host/probes/probe.h"

void idleForever() {
    for (;;) {
        scriptWait(0);
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        scriptRegister(module, probeScript);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(module);
    }
    return 1;
}
