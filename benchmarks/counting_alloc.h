// A counting allocator for the benchmark that links it: the C heap functions are replaced (and
// with them operator new, which ends in malloc), each allocation counted, then passed to glibc.
#pragma once

#include <cstdint>

// Allocations since the process started: malloc, calloc, realloc to a size, the aligned forms.
std::uint64_t heapAllocations();
