// The software device's row kernels: platform/soft_kernels.cpp, built once per kernel set,
// defines PaintRowKernel<set>::Run and CaptureRowKernel<set>::Run for its set. Reached through
// KernelFor (base/kernel_set.h); every set paints and captures the same pixels.
#pragma once

#include <cstdint>

#include "base/kernel_set.h"

namespace orvane::soft {

/// How a paint's stores reach the surface. A paint of a large area writes memory that no cache
/// keeps until it is read again, so its vector loops store around the caches (non-temporal
/// stores, whole cache lines): the memory is then written without being read first. A small
/// paint stores through the caches, where its pixels stay for the next reader.
enum class PaintStores { Cached, Streamed };

/// The painted area, in pixels, from which a paint streams its stores (4 MiB of surface).
inline constexpr std::int64_t kStreamedPaintPixels = std::int64_t{1} << 20;

/// The one choice of a paint's stores, from the number of surface pixels it writes.
constexpr PaintStores ChoosePaintStores(std::int64_t pixels) {
    return pixels >= kStreamedPaintPixels ? PaintStores::Streamed : PaintStores::Cached;
}

template <KernelSet>
struct PaintRowKernel {
    /// Paints pixels c0 to c1 - 1 of a device-independent row of `bitCount` bits (1, 4, 8, 24
    /// or 32) onto line[c0 ...]: indexed pixels through `table` (every index of the bit count
    /// present), 24 and 32 bits as blue, green, red, the fourth byte ignored. With `stores`
    /// Streamed the 1-, 24- and 32-bit vector loops store around the caches, and are done with
    /// them before returning. Returns how many pixels were so stored: 0 when Cached, in a set
    /// without a vector loop for the bit count, and for a row too short or (1 bit) too badly
    /// aligned for a whole block. Every set and either form of stores writes the same pixels.
    static std::int64_t Run(const std::uint8_t* row, std::int64_t c0, std::int64_t c1,
                            std::uint16_t bitCount, const std::uint32_t* table, std::uint32_t* line,
                            PaintStores stores);
};

template <KernelSet>
struct CaptureRowKernel {
    /// Writes `width` surface pixels as device-independent pixels of `bytesPerPixel` (3 or 4)
    /// bytes: blue, green, red (and 0).
    static void Run(const std::uint32_t* line, std::int64_t width, std::int64_t bytesPerPixel,
                    std::uint8_t* row);
};

} // namespace orvane::soft
