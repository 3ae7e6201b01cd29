/*
 * Maps private anonymous pages for large tables and unmaps them by the byte count kept in the
 * deleter.
 */
#include "LargeMemory.h"

#include <new>

#include <sys/mman.h>

namespace trasa {

void* AllocateLarge(std::size_t bytes)
{
    // mmap rejects a zero length, so an empty table would otherwise throw.
    if (bytes == 0)
        return nullptr;
    void* const memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: if it fails, the mapping still works with ordinary pages.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

void LargeMemoryFree::operator()(void* memory) const
{
    if (memory)
        munmap(memory, bytes);
}

} // namespace trasa
