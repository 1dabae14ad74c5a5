// A probe plug-in that stops its effect from a static destructor, that is during FreeLibrary:
// the host must report the native as a breach and fail the run.
#include "script_hook.h"

namespace {

volatile ULONGLONG lastTick = 0;

void tickingScript() {
    for (;;) {
        lastTick = GetTickCount64();
        scriptWait(0);
    }
}

struct StopsOnUnload {
    ~StopsOnUnload() {
        nativeInit(0x8F75998877616996);
        nativePush64(100);
        nativePush64(0);
        nativeCall();
    }
} stopsOnUnload;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        scriptRegister(module, tickingScript);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(module);
    }
    return 1;
}
