// A global operator new that counts: the largest single request and the peak of live bytes
// while counting is on, and an optional cap above which requests fail (std::bad_alloc, or a null
// pointer from the nothrow forms). Linked into the programs that measure what loads allocate and
// into nothing else: the allocation tests, which run as an executable of their own, and the
// benchmark. The counters are atomic, so the blocks of a load's worker thread count too.
#pragma once

#include <cstddef>

namespace orvane::test {

struct AllocationStats {
    std::size_t largest = 0;  ///< the largest single request
    std::size_t peakLive = 0; ///< the most bytes live at once, counted from the start
    std::size_t requests = 0;
};

/// Counts the requests made while it lives; with a cap, requests above it fail. One at a time:
/// a second one started while the first lives restarts the counts.
class CountAllocations {
public:
    explicit CountAllocations(std::size_t cap = 0);
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    AllocationStats Stats() const;
};

} // namespace orvane::test
