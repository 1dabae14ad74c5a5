// The stand-in ScriptHookV.dll: the six script-hook functions, forwarded to the runner.
// The build's stand_in.def, made from src/host/ScriptHookV.def, exports each standInName under the
// decorated name that plug-ins import as name.
#include <cstdint>

#include "bundled-host/host_link.h"

namespace {

const HostLink* host = nullptr;
// What nativeCall answers before a runner is connected.
std::uint64_t noResult = 0;

} // namespace

extern "C" {

void connectHost(const HostLink* link) { host = link; }

// Calls that arrive with no runner connected are dropped.
void standInScriptRegister(void* module, void (*entry)()) {
    if (host) {
        host->scriptRegister(module, entry);
    }
}

void standInScriptUnregister(void* module) {
    if (host) {
        host->scriptUnregister(module);
    }
}

void standInScriptWait(std::uint32_t milliseconds) {
    if (host) {
        host->scriptWait(milliseconds);
    }
}

void standInNativeInit(std::uint64_t hash) {
    if (host) {
        host->nativeInit(hash);
    }
}

void standInNativePush64(std::uint64_t slot) {
    if (host) {
        host->nativePush64(slot);
    }
}

std::uint64_t* standInNativeCall() {
    if (host) {
        return host->nativeCall();
    }
    noResult = 0;
    return &noResult;
}
}
