// The native tests's script-hook library: the six functions and the clock, over the host world.
#include "scripted-world/script_runner.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/runtime_pool.h"
#include "host/script_hook.h"
#include "scripted-world/world.h"

namespace {

// Thrown from scriptWait to unwind a script that the tests stops.
struct ScriptStopped {};

// Guards the turn. The side whose turn it is also reads and writes the other flags without the
// lock, which works because the other side is asleep in handTo or runEntry until the turn changes.
std::mutex turnMutex;
std::condition_variable turnChanged;
bool scriptsTurn = false;
bool stopping = false;
bool scriptEnded = false;
std::thread scriptThread;

// Gives the turn away and sleeps until it comes back, so handTo(true) returns after scriptWait
// calls handTo(false) or after runEntry ends.
void handTo(bool script) {
    std::unique_lock<std::mutex> lock(turnMutex);
    scriptsTurn = script;
    turnChanged.notify_all();
    turnChanged.wait(lock, [script] { return scriptsTurn != script; });
}

void runEntry(void (*entry)()) {
    {
        std::unique_lock<std::mutex> lock(turnMutex);
        turnChanged.wait(lock, [] { return scriptsTurn; });
    }
    try {
        if (!stopping) {
            entry();
        }
    } catch (const ScriptStopped&) {
    }
    // The ending script passes the turn back without waiting for another. scriptEnded is set under
    // the same lock, so the woken resumeScript sees it and returns false.
    std::lock_guard<std::mutex> lock(turnMutex);
    scriptEnded = true;
    scriptsTurn = false;
    turnChanged.notify_all();
}

} // namespace

bool resumeScript() {
    if (!scriptThread.joinable()) {
        if (!registeredEntry) {
            return false;
        }
        stopping = false;
        scriptEnded = false;
        scriptThread = std::thread(runEntry, registeredEntry);
    }
    // A finished thread stays joinable until stopScript joins it, so an ended script is not
    // started again by further calls.
    if (scriptEnded) {
        return false;
    }
    handTo(true);
    return !scriptEnded;
}

void stopScript() {
    if (!scriptThread.joinable()) {
        return;
    }
    stopping = true;
    // An ended script can no longer hand the turn back, so waiting on it here would block forever.
    if (!scriptEnded) {
        handTo(true);
    }
    scriptThread.join();
    scriptEnded = false;
    stopping = false;
}

int runtimePoolReleases = 0;

void releaseRuntimePool() { ++runtimePoolReleases; }

extern "C" {

void scriptRegister(HINSTANCE module, void (*entry)()) { hostRegister(module, entry); }

void scriptUnregister(HINSTANCE module) { hostUnregister(module); }

void scriptWait(DWORD milliseconds) {
    hostRecordWait(milliseconds);
    handTo(false);
    // Tested after the turn returns, because stopScript sets the flag while this thread sleeps.
    // The exception then unwinds the entry up to the catch in runEntry.
    if (stopping) {
        throw ScriptStopped{};
    }
}

void nativeInit(std::uint64_t hash) { hostNativeInit(hash); }

void nativePush64(std::uint64_t slot) { hostNativePush64(slot); }

std::uint64_t* nativeCall() { return hostNativeCall(); }

std::uint64_t GetTickCount64() { return hostTickCount(); }
}
