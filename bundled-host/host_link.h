// The seam between the stand-in script-hook library and the runner that owns the host world.
// The runner hands its functions over before it loads a plug-in; the library forwards the six
// script-hook calls through them. Plain C types only, so neither side shares C++ objects.
#pragma once

#include <cstdint>

struct HostLink {
    void (*scriptRegister)(void* module, void (*entry)());
    void (*scriptUnregister)(void* module);
    void (*scriptWait)(std::uint32_t milliseconds);
    void (*nativeInit)(std::uint64_t hash);
    void (*nativePush64)(std::uint64_t slot);
    std::uint64_t* (*nativeCall)();
};

// Exported by ScriptHookV.dll; the link must outlive every plug-in loaded afterwards.
extern "C" void connectHost(const HostLink* link);
