// A probe plug-in that imports GetTickCount64 but never calls it: the host must notice that
// the frames it played never asked its clock.
#include "script_hook.h"

namespace {

// Taking the address keeps the import in the module's table without a call.
ULONGLONG(WINAPI* volatile unusedClock)() = GetTickCount64;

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
