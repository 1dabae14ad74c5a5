#include "benchmarks/baseline.h"

#include "host/natives.h"
#include "host/platform.h"

// Its own translation unit, like updateSmoke, so that neither is inlined into the benchmark loop.
void idleFrameBaseline() {
    std::int32_t character = playerCharacter();
    vehicleOfCharacter(character, 0);
    GetTickCount64();
}
