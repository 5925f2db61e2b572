#pragma once

#include <cstdint>

// How often the calling thread has called operator new. Linking thread_allocations.cpp
// replaces the global operator new and delete for the whole test program.
[[nodiscard]] std::uint64_t threadAllocations();
