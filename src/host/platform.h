// The one place that knows whether the plug-in is built for Windows or for the native tests.
// Everything else sees these few names and plain C++ types.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
// The native tests supply the clock and the script-hook functions at link time.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using BOOL = int;
using DWORD = std::uint32_t;
using LPVOID = void*;
#define WINAPI
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
extern "C" std::uint64_t GetTickCount64();
#endif
