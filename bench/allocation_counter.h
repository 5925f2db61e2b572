#pragma once

#include <cstdint>

// Counts every heap allocation of the process (malloc and everything built on it, operator new
// included), in total and per thread. The counting replaces malloc for the whole program, so
// it is linked only into the benchmark.
namespace alloc_count {

[[nodiscard]] std::uint64_t process();
[[nodiscard]] std::uint64_t thisThread();
// Allocations made inside a TransmitterScope and outside any ForeignScope, on any thread.
[[nodiscard]] std::uint64_t transmitter();

// Marks code of the transmitter itself on this thread.
class TransmitterScope {
public:
    TransmitterScope();
    ~TransmitterScope();
    TransmitterScope(const TransmitterScope&) = delete;
    TransmitterScope& operator=(const TransmitterScope&) = delete;
};

// Marks code the transmitter calls out to (the port, the notice sink): not the transmitter's.
class ForeignScope {
public:
    ForeignScope();
    ~ForeignScope();
    ForeignScope(const ForeignScope&) = delete;
    ForeignScope& operator=(const ForeignScope&) = delete;
};

}  // namespace alloc_count
