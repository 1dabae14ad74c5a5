/*
 * Swaps the plug-in's GetTickCount64 import for hostClock, which answers with hostTickCount. A
 * null from redirectImport is taken to mean that nothing was replaced, and raises a RunError.
 */
#include "bundled-host/clock.h"

#include "bundled-host/imports.h"
#include "bundled-host/run_error.h"
#include "scripted-world/world.h"

namespace {

ULONGLONG WINAPI hostClock() { return hostTickCount(); }

} // namespace

void redirectClock(HMODULE module) {
    if (!redirectImport(module, "KERNEL32.dll", "GetTickCount64", reinterpret_cast<void*>(&hostClock))) {
        throw RunError{"the plug-in does not import GetTickCount64 from KERNEL32.dll, so scenario "
                       "time cannot be exact (use 'clock real' for a plug-in with another clock)"};
    }
}
