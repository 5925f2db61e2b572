/*
 * Replaces the C allocation functions with versions that count the call and forward it to glibc.
 * count() raises a process total and a per-thread total, and a transmitter total when the thread's
 * scope depths allow it. The scope objects move those depths as they are built and destroyed.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator under its exported second names; every replacement below forwards to it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::uint64_t> processCount{0};
std::atomic<std::uint64_t> transmitterCount{0};
// Static TLS of the executable: reaching it never calls into the allocator being counted.
constinit thread_local std::uint64_t threadCount [[gnu::tls_model("initial-exec")]] = 0;
// Depths rather than flags let scopes nest: leaving an inner one keeps the outer one in force.
constinit thread_local int transmitterDepth [[gnu::tls_model("initial-exec")]] = 0;
constinit thread_local int foreignDepth [[gnu::tls_model("initial-exec")]] = 0;

void count()
{
    // Relaxed order is enough, as the totals are plain tallies that order no other memory.
    processCount.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
    // One open ForeignScope outweighs any number of transmitter scopes: depths 2 and 1 add nothing
    // here, though both totals above have risen.
    if (transmitterDepth > 0 && foreignDepth == 0)
        transmitterCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace alloc_count {

std::uint64_t process()
{
    return processCount.load(std::memory_order_relaxed);
}

std::uint64_t thisThread()
{
    return threadCount;
}

std::uint64_t transmitter()
{
    return transmitterCount.load(std::memory_order_relaxed);
}

TransmitterScope::TransmitterScope()
{
    ++transmitterDepth;
}

TransmitterScope::~TransmitterScope()
{
    --transmitterDepth;
}

ForeignScope::ForeignScope()
{
    ++foreignDepth;
}

ForeignScope::~ForeignScope()
{
    --foreignDepth;
}

}  // namespace alloc_count

extern "C" {

void* malloc(std::size_t size) noexcept
{
    // Counted before forwarding, so a call that fails counts too.
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t countOf, std::size_t size) noexcept
{
    count();
    return __libc_calloc(countOf, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    // Counts one call whether the block grows in place, moves or is new.
    count();
    return __libc_realloc(block, size);
}

void free(void* block) noexcept
{
    // Releases are not counted, so the totals tell calls made, not blocks still held.
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    // With 8-byte pointers, 24 passes the first test but is rejected by the second, as 24 & 23 is
    // 16. A rejected call is not counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    count();
    void* result = __libc_memalign(alignment, size);
    // Failure is told by the return value, and *block keeps its old value.
    if (result == nullptr)
        return ENOMEM;
    *block = result;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    count();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept
{
    count();
    return __libc_pvalloc(size);
}
}
