/*
 * Measures the process's memory and puts the figures into words. memoryInUse walks the C runtime's
 * heap once and asks the system for commit and peak figures; the describe functions turn one such
 * reading, or the difference between two, into text. HeapSnapshot works block by block instead:
 * take records the heap into storage reserved by the constructor, and holds searches that sorted
 * list. keptFromStartUp compares three snapshots, which the caller must have taken before the
 * load, after it and after the unload.
 */
#include "bundled-host/memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <malloc.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bundled-host/run_error.h"

namespace {

// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 and then 1,234,567. The sign is added last, which keeps it out of the counting.
std::string grouped(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return (value < 0 ? "-" : "") + digits;
}

// grouped already writes the minus, so only the plus is added here; zero reads +0.
std::string signedGrouped(std::int64_t value) { return (value < 0 ? "" : "+") + grouped(value); }

// Wine gives no figure of what Linux has committed for the process's data. tools/wine-run names the
// Linux process (its own id, which Wine keeps), whose /proc entry is reached through drive Z:; the
// file is read into the stack, so that reading it moves nothing on the heap.
std::int64_t linuxDataBytes() {
    const char* pid = std::getenv("PLUMEWAKE_LINUX_PID");
    // Only a number of one to ten digits goes into the path. Otherwise the figure is 0, which the
    // describe functions take as unknown and leave out.
    if (!pid || !*pid || std::strspn(pid, "0123456789") != std::strlen(pid) || std::strlen(pid) > 10) {
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "Z:\\proc\\%s\\status", pid);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    char text[8192];
    DWORD length = 0;
    DWORD got = 0;
    // One read may return less than asked for, so the loop runs to the end of the file or a full
    // buffer, less one byte for the terminator that strstr needs.
    while (length < sizeof text - 1 && ReadFile(file, text + length, sizeof text - 1 - length, &got, nullptr) &&
           got > 0) {
        length += got;
    }
    CloseHandle(file);
    text[length] = '\0';
    // The newline ties the match to the start of a line, and line + 1 steps over it for sscanf. A
    // value of 17124 returns 17,534,976 bytes.
    const char* line = std::strstr(text, "\nVmData:");
    unsigned long long kilobytes = 0;
    if (!line || std::sscanf(line + 1, "VmData: %llu", &kilobytes) != 1) {
        return 0;
    }
    return static_cast<std::int64_t>(kilobytes) * 1024;
}

std::string signedFraction(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.1f %s", value, unit);
    return text;
}

} // namespace

MemoryUse memoryInUse() {
    MemoryUse use;
    _HEAPINFO entry{};
    // The zeroed entry starts the walk at the first block. Any status but _HEAPOK ends it, a heap
    // error as well as the normal end.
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
        use.peakResidentBytes = static_cast<std::int64_t>(counters.PeakWorkingSetSize);
    }
    use.dataBytes = linuxDataBytes();
    return use;
}

std::string describeMemory(const MemoryUse& use) {
    return "heap " + grouped(use.heapBytes) + " bytes in " + grouped(use.heapBlocks) + " blocks, private " +
           grouped(use.privateBytes / 1024) + " KB" +
           (use.dataBytes ? ", data " + grouped(use.dataBytes / 1024) + " KB" : "") + ", peak resident " +
           grouped(use.peakResidentBytes / 1024) + " KB";
}

std::string describeGrowthEach(const MemoryUse& from, const MemoryUse& to, std::int64_t count) {
    // A count of zero or less divides by one. Dividing as doubles keeps small growth visible:
    // 819,200 private bytes over 1,000 steps read +0.8 KB.
    double steps = static_cast<double>(count > 0 ? count : 1);
    std::string text =
        "heap " + signedFraction(static_cast<double>(to.heapBytes - from.heapBytes) / steps, "bytes") + ", private " +
        signedFraction(static_cast<double>(to.privateBytes - from.privateBytes) / 1024 / steps, "KB");
    if (from.dataBytes && to.dataBytes) {
        text += ", data " + signedFraction(static_cast<double>(to.dataBytes - from.dataBytes) / 1024 / steps, "KB");
    }
    return text;
}

std::string describeGrowth(const MemoryUse& from, const MemoryUse& to) {
    std::int64_t blocks = to.heapBlocks - from.heapBlocks;
    return signedGrouped(to.heapBytes - from.heapBytes) + " bytes in " + signedGrouped(blocks) +
           (blocks == 1 || blocks == -1 ? " block" : " blocks");
}

namespace {

// Far more blocks than a run of a thousand loads holds.
constexpr std::size_t snapshotCapacity = 1 << 16;

} // namespace

HeapSnapshot::HeapSnapshot() { blocks_.reserve(snapshotCapacity); }

void HeapSnapshot::take() {
    blocks_.clear();
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag != _USEDENTRY) {
            continue;
        }
        // Stops before push_back would outgrow the reserved storage, since a reallocation would
        // change the heap in the middle of its own walk.
        if (blocks_.size() == snapshotCapacity) {
            throw RunError{"more heap blocks than a snapshot holds"};
        }
        blocks_.push_back({reinterpret_cast<std::uintptr_t>(entry._pentry), entry._size});
    }
    // holds does a binary search, so the blocks must be in address order.
    std::sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) { return a.address < b.address; });
}

bool HeapSnapshot::holds(std::uintptr_t address, std::size_t size) const {
    auto at = std::lower_bound(blocks_.begin(), blocks_.end(), address,
                               [](const Block& block, std::uintptr_t value) { return block.address < value; });
    return at != blocks_.end() && at->address == address && at->size == size;
}

MemoryUse keptFromStartUp(const HeapSnapshot& preLoad, const HeapSnapshot& loaded, const HeapSnapshot& after) {
    MemoryUse kept;
    for (const HeapSnapshot::Block& block : after.blocks()) {
        // Address and size must both match. Only the heap fields of the result are filled; the
        // others stay 0.
        if (loaded.holds(block.address, block.size) && !preLoad.holds(block.address, block.size)) {
            kept.heapBytes += static_cast<std::int64_t>(block.size);
            ++kept.heapBlocks;
        }
    }
    return kept;
}
