#include "baseline.h"

#include "natives.h"
#include "platform.h"

// Its own translation unit, like updateSmoke, so that neither is inlined into the benchmark loop.
void idleFrameBaseline() {
    std::int32_t character = playerCharacter();
    vehicleOfCharacter(character, 0);
    GetTickCount64();
}
