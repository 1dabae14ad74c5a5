#include "bundled-host/memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <malloc.h>
#include <psapi.h>

namespace {

std::string grouped(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return (value < 0 ? "-" : "") + digits;
}

std::string signedGrouped(std::int64_t value) { return (value < 0 ? "" : "+") + grouped(value); }

} // namespace

MemoryUse memoryInUse() {
    MemoryUse use;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            use.heapBytes += static_cast<std::int64_t>(entry._size);
            ++use.heapBlocks;
        }
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        // Windows gives both the same commit charge; Wine fills in only the second.
        use.privateBytes = static_cast<std::int64_t>(counters.PrivateUsage ? counters.PrivateUsage
                                                                           : counters.PagefileUsage);
    }
    return use;
}

std::string describeMemory(const MemoryUse& use) {
    return "heap " + grouped(use.heapBytes) + " bytes in " + grouped(use.heapBlocks) + " blocks, private " +
           grouped(use.privateBytes / 1024) + " KB";
}

std::string describeGrowth(const MemoryUse& from, const MemoryUse& to) {
    std::int64_t blocks = to.heapBlocks - from.heapBlocks;
    return signedGrouped(to.heapBytes - from.heapBytes) + " bytes in " + signedGrouped(blocks) +
           (blocks == 1 || blocks == -1 ? " block" : " blocks");
}
