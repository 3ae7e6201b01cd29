#pragma once

#include <cstddef>
#include <memory>

namespace trasa {

// Zeroed memory for large tables, given by the system untouched, so that it takes room only where it is
// written, and in large pages where the system has them, so that filling it takes few page faults. Throws
// std::bad_alloc where there is none.
struct LargeMemoryFree {
    std::size_t bytes = 0;
    void operator()(void* memory) const;
};
template <typename T> using LargeArray = std::unique_ptr<T[], LargeMemoryFree>;

void* AllocateLarge(std::size_t bytes);

template <typename T> LargeArray<T> MakeLargeArray(std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    return LargeArray<T>(static_cast<T*>(AllocateLarge(bytes)), LargeMemoryFree{bytes});
}

} // namespace trasa
