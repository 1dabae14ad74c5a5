// A probe plug-in whose script faults on its first frame: the host must report the crash and
// exit, not hang on a dialog or leave a half-written transcript unexplained.
#include "script_hook.h"

namespace {

int* volatile nowhere = nullptr;
volatile ULONGLONG startTick = 0;

void faultingScript() {
    startTick = GetTickCount64();
    *nowhere = 1;
    for (;;) {
        scriptWait(0);
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        scriptRegister(module, faultingScript);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(module);
    }
    return 1;
}
