// What the process holds in memory: the C runtime's heap, block by block, which the host and
// every plug-in share, and the private bytes the system has committed for the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The blocks in use, by address and size. Its storage is taken once, so that taking a snapshot
// moves nothing on the heap it describes.
class HeapSnapshot {
public:
    HeapSnapshot();
    void take();
    bool holds(std::uintptr_t address, std::size_t size) const;

    struct Block {
        std::uintptr_t address;
        std::size_t size;
    };
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    std::vector<Block> blocks_;
};

// What an unload left behind, from `before` to `after`: the blocks that LoadLibrary took (there
// in `loaded`, not in `preLoad`) and that stayed, the module's start-up; and the rest of the growth.
struct KeptBlocks {
    MemoryUse fromStartUp;
    MemoryUse fromSession;
};
KeptBlocks keptBlocks(const HeapSnapshot& before, const HeapSnapshot& preLoad, const HeapSnapshot& loaded,
                      const HeapSnapshot& after);
