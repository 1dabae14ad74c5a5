/*
 * Stubs whose behaviour is set by three globals: nativeCall hands out the address of nullAnswer,
 * so the hash and pushed arguments never matter.
 */
#include "benchmarks/null_host.h"

#include "host/script_hook.h"

std::uint64_t nullAnswer = 0;
std::uint64_t nullClock = 0;
std::uint64_t nullClockStep = 0;

extern "C" {

void scriptRegister(HINSTANCE, void (*)()) {}

void scriptUnregister(HINSTANCE) {}

void scriptWait(DWORD) {}

void nativeInit(std::uint64_t) {}

void nativePush64(std::uint64_t) {}

std::uint64_t* nativeCall() { return &nullAnswer; }

std::uint64_t GetTickCount64() { return nullClock += nullClockStep; }

} // extern "C"
