// What the process holds in memory: the C runtime's heap, which the host, every plug-in and the
// system's own code share, and the private bytes the system has committed for the process. These
// are figures to report: a heap may group small blocks, so its walk is not exact for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MemoryUse {
    std::int64_t heapBytes = 0;
    std::int64_t heapBlocks = 0;
    std::int64_t privateBytes = 0;
    // Under Wine, what Linux has committed for the process's data (VmData); 0 where unknown.
    std::int64_t dataBytes = 0;
    // The largest working set so far (under Wine, the Linux process's peak resident set).
    std::int64_t peakResidentBytes = 0;
};

// Walks the whole heap: cheap for the few hundred blocks a run holds, not for every frame.
MemoryUse memoryInUse();

// "heap 12,345 bytes in 67 blocks, private 1,716 KB, data 17,124 KB, peak resident 9,504 KB"
// (data only where known)
std::string describeMemory(const MemoryUse& use);

// "+256 bytes in +1 block"
std::string describeGrowth(const MemoryUse& from, const MemoryUse& to);

// What each of `count` steps between two figures added: "heap +354.2 bytes, private +0.8 KB, data
// +0.3 KB" (data only where known at both)
std::string describeGrowthEach(const MemoryUse& from, const MemoryUse& to, std::int64_t count);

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

// What the module's start-up kept after its unload: the blocks that LoadLibrary took (there in
// `loaded`, not in `preLoad`) and that are still there in `after`.
MemoryUse keptFromStartUp(const HeapSnapshot& preLoad, const HeapSnapshot& loaded, const HeapSnapshot& after);
