// A probe plug-in that imports GetTickCount64 but never calls it: the host must notice that
// the frames it played never asked its clock.
#include "bundled-host/probes/probe.h"

namespace {

// Taking the address keeps the import in the module's table without a call.
ULONGLONG(WINAPI* volatile unusedClock)() = GetTickCount64;

} // namespace

void probeScript() { idleForever(); }
