/*
 * Replaces the global operator new and delete with malloc and free and counts the calls to new in
 * a thread-local counter, which threadAllocations() reads. The deletes leave it alone, so callers
 * compare two readings.
 */
#include "support/thread_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Reaching it never calls operator new.
constinit thread_local std::uint64_t count = 0;

void* allocate(std::size_t size)
{
    ++count;
    // malloc(0) may return null, which would look like a failure here, so a zero size asks for one
    // byte.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

}  // namespace

std::uint64_t threadAllocations()
{
    return count;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

// Counts for itself, since allocate() throws and an exception leaving a noexcept function ends the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++count;
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++count;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
