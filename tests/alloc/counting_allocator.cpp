#include "alloc/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace orvane::test {

namespace {

// A header in front of every block keeps the size counted for it (0 when counting was off), so
// that frees are counted too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<bool> counting{false};
std::atomic<std::size_t> cap{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> peakLive{0};
std::atomic<std::size_t> requests{0};

void RaiseTo(std::atomic<std::size_t>& value, std::size_t candidate) {
    std::size_t seen = value.load(std::memory_order_relaxed);
    while (candidate > seen &&
           !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

// The block, or null when the cap refuses the size or malloc fails.
void* Allocate(std::size_t size) noexcept {
    const bool counted = counting.load(std::memory_order_relaxed);
    if (counted) {
        const std::size_t limit = cap.load(std::memory_order_relaxed);
        if (limit != 0 && size > limit) {
            return nullptr;
        }
        requests.fetch_add(1, std::memory_order_relaxed);
        RaiseTo(largest, size);
        RaiseTo(peakLive, live.fetch_add(size, std::memory_order_relaxed) + size);
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        if (counted) {
            live.fetch_sub(size, std::memory_order_relaxed);
        }
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(block) = counted ? size : 0;
    return block + kHeader;
}

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void Free(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    const std::size_t counted = *reinterpret_cast<std::size_t*>(block);
    if (counted != 0) {
        // A block counted under an earlier count may outlive its restart: never below zero.
        std::size_t now = live.load(std::memory_order_relaxed);
        while (!live.compare_exchange_weak(now, now - (counted <= now ? counted : now),
                                           std::memory_order_relaxed)) {
        }
    }
    std::free(block);
}

} // namespace

CountAllocations::CountAllocations(std::size_t limit) {
    largest = 0;
    peakLive = 0;
    requests = 0;
    live = 0;
    cap = limit;
    counting = true;
}

CountAllocations::~CountAllocations() {
    counting = false;
    cap = 0;
}

AllocationStats CountAllocations::Stats() const {
    return {largest.load(), peakLive.load(), requests.load()};
}

} // namespace orvane::test

void* operator new(std::size_t size) {
    return orvane::test::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return orvane::test::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return orvane::test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    orvane::test::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    orvane::test::Free(p);
}
