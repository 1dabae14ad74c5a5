// The plug-in's top level: the DLL entry, the registered script and its endless tick loop.
#pragma once

#include "host/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// Opens the log, reads the settings, then runs the tick loop; never returns.
void ScriptMain();

// updateSmoke, then scriptWait(0), forever.
[[noreturn]] void runScriptLoop();
