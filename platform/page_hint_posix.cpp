#include <cstdint>

#include <sys/mman.h>

#include "platform/page_hint.h"

namespace orvane::platform {

namespace {

// The large page of x86-64 and of most 64-bit Linux targets. A system with another size, or
// without transparent large pages, refuses or ignores the hint.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

} // namespace

void PreferLargePages(void* block, std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    if (block == nullptr || size < kLargePage || begin > UINTPTR_MAX - size) {
        return;
    }
    // Only whole large pages inside the block: the pages around it may belong to other blocks.
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
    if (last > first) {
        // The result is of no consequence: without the hint the block is filled as before.
        static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
    }
#else
    static_cast<void>(block);
    static_cast<void>(size);
#endif
}

} // namespace orvane::platform
