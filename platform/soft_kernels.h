// The software device's row kernels: platform/soft_kernels.cpp, built once per kernel set,
// defines PaintRowKernel<set>::Run and CaptureRowKernel<set>::Run for its set. Reached through
// KernelFor (base/kernel_set.h); every set paints and captures the same pixels.
#pragma once

#include <cstdint>

#include "base/kernel_set.h"

namespace orvane::soft {

template <KernelSet>
struct PaintRowKernel {
    /// Paints pixels c0 to c1 - 1 of a device-independent row of `bitCount` bits (1, 4, 8, 24
    /// or 32) onto line[c0 ...]: indexed pixels through `table` (every index of the bit count
    /// present), 24 and 32 bits as blue, green, red, the fourth byte ignored.
    static void Run(const std::uint8_t* row, std::int64_t c0, std::int64_t c1,
                    std::uint16_t bitCount, const std::uint32_t* table, std::uint32_t* line);
};

template <KernelSet>
struct CaptureRowKernel {
    /// Writes `width` surface pixels as device-independent pixels of `bytesPerPixel` (3 or 4)
    /// bytes: blue, green, red (and 0).
    static void Run(const std::uint32_t* line, std::int64_t width, std::int64_t bytesPerPixel,
                    std::uint8_t* row);
};

} // namespace orvane::soft
