#include "benchmarks/counting_alloc.h"

#include <cerrno>
#include <cstddef>

// glibc's own entry points, which its replaceable malloc family forwards to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {
// The benchmark runs on one thread; a plain counter keeps the replaced malloc as cheap as glibc's.
std::uint64_t allocations = 0;
} // namespace

std::uint64_t heapAllocations() { return allocations; }

extern "C" {

void* malloc(std::size_t size) {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
    if (size != 0) {
        ++allocations;
    }
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    void* result = memalign(alignment, size);
    if (!result) {
        return ENOMEM;
    }
    *block = result;
    return 0;
}

void free(void* block) { __libc_free(block); }

} // extern "C"
