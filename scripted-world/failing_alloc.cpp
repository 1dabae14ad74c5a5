/*
 * Replaces the non-throwing array new for the whole program: each call is counted and announced,
 * then fails or reaches the throwing form as the counters say.
 */
#include "scripted-world/failing_alloc.h"

#include <new>

long blockAllocationsBeforeFailing = 0;
long failingBlockAllocations = 0;
unsigned long long blockAllocations = 0;
void (*onBlockAllocation)() = nullptr;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++blockAllocations;
    if (onBlockAllocation) {
        onBlockAllocation();
    }
    // With 2 successes and 1 failure set, the third call fails and the fourth succeeds again.
    if (blockAllocationsBeforeFailing > 0) {
        --blockAllocationsBeforeFailing;
    } else if (failingBlockAllocations != 0) {
        if (failingBlockAllocations > 0) {
            --failingBlockAllocations;
        }
        return nullptr;
    }
    try {
        // The throwing form pairs with the delete[] that releases the block.
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
