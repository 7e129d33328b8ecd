/*
 * Replaces the global operator new and delete so that requests are counted while a
 * CountAllocations object lives. Allocate checks the cap, updates the counts and stores the
 * counted size in front of the block; Free reads that size back to lower the live total. The
 * header is there even when counting is off, because Free steps back over it for every block.
 */
#include "alloc/counting_allocator.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace orvane::test {

namespace {

// A header in front of every block keeps its size, so that frees can be counted too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// The load's worker thread allocates too: every count is kept under one lock.
std::mutex lock;
bool counting = false;
std::size_t cap = 0;
std::size_t live = 0;
AllocationStats stats;

void* Allocate(std::size_t size) {
    bool counted = false;
    {
        const std::lock_guard guard(lock);
        if (counting) {
            // A cap of 0 means no cap. A refused request leaves the counts untouched, and the
            // guard releases the lock as the exception leaves.
            if (cap != 0 && size > cap) {
                throw std::bad_alloc();
            }
            ++stats.requests;
            stats.largest = size > stats.largest ? size : stats.largest;
            live += size;
            stats.peakLive = live > stats.peakLive ? live : stats.peakLive;
            counted = true;
        }
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        if (counted) {
            const std::lock_guard guard(lock);
            // The bytes never became live, so they come off again; requests, largest and peakLive
            // still include them.
            live -= size <= live ? size : live;
        }
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = counted ? size : 0;
    // One full alignment unit past malloc's pointer, so the caller's block stays aligned.
    return block + kHeader;
}

void Free(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    const std::size_t counted = *reinterpret_cast<std::size_t*>(block);
    if (counted != 0) {
        const std::lock_guard guard(lock);
        // A block counted earlier may be freed after a new CountAllocations has set live to 0; the
        // clamp then takes off 0 instead of wrapping the unsigned total.
        live -= counted <= live ? counted : live;
    }
    std::free(block);
}

} // namespace

CountAllocations::CountAllocations(std::size_t limit) {
    const std::lock_guard guard(lock);
    stats = {};
    live = 0;
    cap = limit;
    counting = true;
}

CountAllocations::~CountAllocations() {
    const std::lock_guard guard(lock);
    counting = false;
    cap = 0;
}

AllocationStats CountAllocations::Stats() const {
    const std::lock_guard guard(lock);
    return stats;
}

} // namespace orvane::test

void* operator new(std::size_t size) {
    return orvane::test::Allocate(size);
}
void* operator new[](std::size_t size) {
    return orvane::test::Allocate(size);
}
void operator delete(void* p) noexcept {
    orvane::test::Free(p);
}
void operator delete[](void* p) noexcept {
    orvane::test::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    orvane::test::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    orvane::test::Free(p);
}
