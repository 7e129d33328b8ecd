// Replaces the global operator new and delete of the benchmark program (and only of it) with a
// counting pair over malloc. Each block carries its size in a header of one maximal alignment.
#include "bench/memory_meter.h"

#include <cstdlib>
#include <new>

namespace orvane::bench {

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

// Plain counters: the benchmark is single-threaded.
std::size_t held = 0;
std::size_t peak = 0;

void* Allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    held += size;
    if (held > peak) {
        peak = held;
    }
    return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* block = static_cast<char*>(p) - kHeader;
    held -= *static_cast<std::size_t*>(block);
    std::free(block);
}

} // namespace

std::size_t HeldBytes() noexcept {
    return held;
}

void ResetPeak() noexcept {
    peak = held;
}

std::size_t PeakBytes() noexcept {
    return peak;
}

} // namespace orvane::bench

void* operator new(std::size_t size) {
    if (void* p = orvane::bench::Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return orvane::bench::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return orvane::bench::Allocate(size);
}

void operator delete(void* p) noexcept {
    orvane::bench::Release(p);
}

void operator delete[](void* p) noexcept {
    orvane::bench::Release(p);
}

void operator delete(void* p, std::size_t) noexcept {
    orvane::bench::Release(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    orvane::bench::Release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    orvane::bench::Release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    orvane::bench::Release(p);
}
