// A global operator new that counts: the largest single request and the peak of live bytes
// while counting is on, and an optional cap above which requests fail with std::bad_alloc.
// Linked only into the allocation tests, which run as an executable of their own.
#pragma once

#include <cstddef>

namespace orvane::test {

struct AllocationStats {
    std::size_t largest = 0;  ///< the largest single request
    std::size_t peakLive = 0; ///< the most bytes live at once, counted from the start
    std::size_t requests = 0;
};

/// Counts the requests made while it lives; with a cap, requests above it throw.
class CountAllocations {
public:
    explicit CountAllocations(std::size_t cap = 0);
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    AllocationStats Stats() const;
};

} // namespace orvane::test
