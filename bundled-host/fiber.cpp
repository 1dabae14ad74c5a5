/*
 * Runs the registered script as a coroutine on the host's thread. switchToScript resumes it;
 * linkWait, called from inside the script, switches back, and the host goes on just after its own
 * SwitchToFiber. connectScriptFiber must come first, because it sets hostFiber, the target of
 * every switch back.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>

#include "bundled-host/fiber.h"
#include "bundled-host/host_link.h"
#include "bundled-host/run_error.h"
#include "scripted-world/world.h"

namespace {

LPVOID hostFiber = nullptr;
LPVOID scriptFiber = nullptr;
bool scriptEnded = false;
// True while the script's fiber runs, false while the host's does.
bool inScript = false;

void CALLBACK scriptFiberMain(LPVOID entry) {
    reinterpret_cast<void (*)()>(entry)();
    // A fiber must never return: that would end the thread.
    scriptEnded = true;
    for (;;) {
        SwitchToFiber(hostFiber);
    }
}

void linkRegister(void* module, void (*entry)()) { hostRegister(module, entry); }

void linkUnregister(void* module) {
    // Decided before the call below, so the answer does not depend on what hostUnregister does to
    // registeredModule.
    bool ours = module != nullptr && module == registeredModule;
    hostUnregister(module);
    if (ours) {
        dropScript();
    }
}

void linkWait(std::uint32_t milliseconds) {
    if (!inScript) {
        recordBreach("scriptWait outside the registered script");
        return;
    }
    // Recorded before the switch, because SwitchToFiber returns here only when the host resumes
    // the script.
    hostRecordWait(milliseconds);
    SwitchToFiber(hostFiber);
}

const HostLink link = {linkRegister, linkUnregister, linkWait,
                       hostNativeInit, hostNativePush64, hostNativeCall};

} // namespace

void connectScriptFiber() {
    connectHost(&link);
    hostFiber = ConvertThreadToFiber(nullptr);
}

void switchToScript() {
    if (!scriptFiber) {
        if (!registeredEntry) {
            throw RunError{"no script is registered, so there is nothing to run"};
        }
        scriptFiber = CreateFiber(0, scriptFiberMain, reinterpret_cast<LPVOID>(registeredEntry));
        if (!scriptFiber) {
            throw RunError{"CreateFiber failed"};
        }
    }
    if (scriptEnded) {
        throw RunError{"the script has returned from its entry and cannot be resumed"};
    }
    inScript = true;
    SwitchToFiber(scriptFiber);
    inScript = false;
}

// Not while the script runs: deleting the running fiber would end the thread.
void dropScript() {
    if (scriptFiber && !inScript) {
        DeleteFiber(scriptFiber);
        // Clearing both lets the next switchToScript start a newly registered entry from its
        // beginning.
        scriptFiber = nullptr;
        scriptEnded = false;
    }
}
