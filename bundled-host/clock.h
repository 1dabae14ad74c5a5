// Scenario time: the plug-in reads the host's exact clock instead of the real one.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Points the plug-in's import of KERNEL32.dll!GetTickCount64 at the host's clock; throws a
// RunError when the plug-in does not import it.
void redirectClock(HMODULE module);
