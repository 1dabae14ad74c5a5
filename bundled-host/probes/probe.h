// A probe plug-in is one script, registered at load and unregistered at unload by the DllMain
// in probe.cpp that every probe shares; each probe's own file holds only how it misbehaves.
#pragma once

#include "host/script_hook.h"

// The probe's script, defined by each probe.
void probeScript();

// Yields every frame from now on.
[[noreturn]] void idleForever();
