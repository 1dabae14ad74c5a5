// The six functions imported from the script-hook library.
// The library exports them under MSVC-decorated C++ names; ScriptHookV.def maps these plain
// names onto them, so the calls here are unmangled (x64 has one calling convention).
#pragma once

#include <cstdint>

#include "host/platform.h"

extern "C" {
void scriptRegister(HINSTANCE module, void (*entry)());
void scriptUnregister(HINSTANCE module);
// Suspends the script until the host resumes it.
void scriptWait(DWORD milliseconds);
void nativeInit(std::uint64_t hash);
void nativePush64(std::uint64_t slot);
// Runs the native; the result slot is valid only until the next native call.
std::uint64_t* nativeCall();
}
