// A probe plug-in that keeps time without GetTickCount64: the host must refuse to play a
// scenario on its exact clock rather than let time stand still unnoticed.
#include "bundled-host/probes/probe.h"

void probeScript() { idleForever(); }
