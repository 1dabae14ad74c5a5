// A probe plug-in whose script faults on its first frame: the host must report the crash and
// exit, not hang on a dialog or leave a half-written transcript unexplained.
#include "bundled-host/probes/probe.h"

namespace {

int* volatile nowhere = nullptr;
volatile ULONGLONG startTick = 0;

} // namespace

void probeScript() {
    startTick = GetTickCount64();
    *nowhere = 1;
    idleForever();
}
