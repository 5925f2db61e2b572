#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers replace malloc; their allocator keeps its own count.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Bytes the process holds from malloc right now.
inline std::size_t heapInUse()
{
    return __sanitizer_get_current_allocated_bytes();
}
#elif defined(_WIN32)
#include <malloc.h>

// Bytes the process holds from malloc right now: the C runtime's heap, walked block by block.
inline std::size_t heapInUse()
{
    std::size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY)
            used += entry._size;
    }
    return used;
}
#else
#include <malloc.h>

// Bytes the process holds from malloc right now.
inline std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif
