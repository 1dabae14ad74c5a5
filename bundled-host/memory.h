// What the process holds in memory: the C runtime's heap, block by block, which the host and
// every plug-in share, and the private bytes the system has committed for the process.
#pragma once

#include <cstdint>
#include <string>

struct MemoryUse {
    std::int64_t heapBytes = 0;
    std::int64_t heapBlocks = 0;
    std::int64_t privateBytes = 0;
};

// Walks the whole heap: cheap for the few hundred blocks a run holds, not for every frame.
MemoryUse memoryInUse();

// "heap 12,345 bytes in 67 blocks, private 1,716 KB"
std::string describeMemory(const MemoryUse& use);

// "+256 bytes in +1 block"
std::string describeGrowth(const MemoryUse& from, const MemoryUse& to);
