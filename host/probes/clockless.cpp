// A probe plug-in that keeps time without GetTickCount64: the host must refuse to play a
// scenario on its exact clock rather than let time stand still unnoticed.
#include "script_hook.h"

namespace {

void idleScript() {
    for (;;) {
        scriptWait(0);
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        scriptRegister(module, idleScript);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(module);
    }
    return 1;
}
