/*
 * Keeps an exact ledger of one module's heap blocks by standing between its allocation imports and
 * msvcrt.dll. countPluginBlocks empties the table and redirects the four imports; from then on
 * each counted function calls the real one and records the result through remember and forget. The
 * table, the totals and the real function pointers are global, so they serve one module at a time,
 * and a new call starts the count afresh.
 */
#include "bundled-host/plugin_blocks.h"

#include <cstdint>
#include <cstring>

#include "bundled-host/imports.h"
#include "bundled-host/run_error.h"

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);

Malloc realMalloc;
Calloc realCalloc;
Realloc realRealloc;
Free realFree;

// Open addressing with linear probing, address 0 marking a free slot. The plug-in holds a few
// dozen blocks; the table is far larger so that probes stay short.
constexpr std::size_t slotBits = 14;
// A power of two, 16,384 slots, so that next can wrap with a mask: slot 16383 is followed by 0.
constexpr std::size_t slotCount = std::size_t{1} << slotBits;

struct Slot {
    std::uintptr_t address;
    std::size_t size;
};

Slot slots[slotCount];
std::int64_t liveBytes;
std::int64_t liveBlocks;
// Counts addresses that forget did not find in the table.
unsigned long long freesFromStartUp;
bool overflowed;

// The low four bits are dropped because heap blocks are aligned to 16 bytes. The multiplication
// spreads neighbours apart and its top 14 bits give the slot: 0x10 lands in 10125, 0x20 in 3867.
std::size_t home(std::uintptr_t address) {
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> (64 - slotBits));
}

std::size_t next(std::size_t slot) { return (slot + 1) & (slotCount - 1); }

void remember(void* block, std::size_t size) {
    if (!block) {
        return;
    }
    // At least one slot must stay free, or the probe loops here and in forget would never end. At
    // 16,383 live blocks a further one is left out and the flag set.
    if (liveBlocks + 1 >= static_cast<std::int64_t>(slotCount)) {
        overflowed = true;
        return;
    }
    auto address = reinterpret_cast<std::uintptr_t>(block);
    std::size_t slot = home(address);
    while (slots[slot].address != 0) {
        slot = next(slot);
    }
    slots[slot] = {address, size};
    liveBytes += static_cast<std::int64_t>(size);
    ++liveBlocks;
}

void forget(void* block) {
    if (!block) {
        return;
    }
    auto address = reinterpret_cast<std::uintptr_t>(block);
    std::size_t slot = home(address);
    while (slots[slot].address != address) {
        if (slots[slot].address == 0) {
            ++freesFromStartUp;
            return;
        }
        slot = next(slot);
    }
    liveBytes -= static_cast<std::int64_t>(slots[slot].size);
    --liveBlocks;
    // Moves later entries of the probe run back into the hole, so that no lookup stops early.
    std::size_t hole = slot;
    for (std::size_t at = next(hole); slots[at].address != 0; at = next(at)) {
        std::size_t wanted = home(slots[at].address);
        // An entry may move only if its home does not lie after the hole on the way to its present
        // slot. With the hole at 5, an entry at 6 moves if its home is 5 and stays if it is 6. The
        // second case handles a run that wraps past the end: hole 16383, entry at 0 with home
        // 16383, moves.
        bool reachesHole = hole <= at ? (wanted <= hole || wanted > at) : (wanted <= hole && wanted > at);
        if (reachesHole) {
            slots[hole] = slots[at];
            hole = at;
        }
    }
    slots[hole] = {0, 0};
}

void* countedMalloc(std::size_t size) {
    void* block = realMalloc(size);
    remember(block, size);
    return block;
}

void* countedCalloc(std::size_t count, std::size_t size) {
    void* block = realCalloc(count, size);
    remember(block, count * size);
    return block;
}

void* countedRealloc(void* block, std::size_t size) {
    void* moved = realRealloc(block, size);
    // A failed realloc keeps the old block, except that asking for none frees it.
    if (moved || size == 0) {
        forget(block);
        remember(moved, size);
    }
    return moved;
}

void countedFree(void* block) {
    forget(block);
    realFree(block);
}

template <typename Function>
void redirect(HMODULE module, const char* name, Function counted, Function& real) {
    void* before = redirectImport(module, "msvcrt.dll", name, reinterpret_cast<void*>(counted));
    if (!before) {
        throw RunError{std::string{"the plug-in does not import "} + name +
                       " from msvcrt.dll, so its blocks cannot be counted"};
    }
    real = reinterpret_cast<Function>(before);
}

} // namespace

void countPluginBlocks(HMODULE module) {
    // The table and totals are cleared before the first import is redirected, so that nothing
    // counted is wiped.
    std::memset(slots, 0, sizeof slots);
    liveBytes = 0;
    liveBlocks = 0;
    freesFromStartUp = 0;
    overflowed = false;
    redirect<Malloc>(module, "malloc", &countedMalloc, realMalloc);
    redirect<Calloc>(module, "calloc", &countedCalloc, realCalloc);
    redirect<Realloc>(module, "realloc", &countedRealloc, realRealloc);
    redirect<Free>(module, "free", &countedFree, realFree);
}

MemoryUse pluginBlocksInUse() {
    MemoryUse use;
    use.heapBytes = liveBytes;
    use.heapBlocks = liveBlocks;
    return use;
}

unsigned long long pluginFreesFromStartUp() { return freesFromStartUp; }

bool pluginBlocksOverflowed() { return overflowed; }
