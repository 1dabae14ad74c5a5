// A probe plug-in that stops its effect from a static destructor, that is during FreeLibrary:
// the host must report the native as a breach and fail the run.
#include "bundled-host/probes/probe.h"

namespace {

volatile ULONGLONG lastTick = 0;

struct StopsOnUnload {
    ~StopsOnUnload() {
        nativeInit(0x8F75998877616996);
        nativePush64(100);
        nativePush64(0);
        nativeCall();
    }
} stopsOnUnload;

} // namespace

void probeScript() {
    for (;;) {
        lastTick = GetTickCount64();
        scriptWait(0);
    }
}
