// The floor under the idle frame: what a tick step that takes no decision cannot avoid.
#pragma once

// The host calls and the clock reading of an idle updateSmoke, and nothing else.
void idleFrameBaseline();
