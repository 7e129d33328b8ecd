// The plain-pixel kernel family: render/pixel_kernels.cpp, built once per kernel set, defines
// PixelRowKernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"
#include "base/records.h"

namespace orvane {

/// What one bitmap row holds, by its bit count.
enum class PixelSource {
    Index1, ///< 1-bit colour-table indices, leftmost pixel in the high bit
    Index4, ///< 4-bit colour-table indices, leftmost pixel in the high bits
    Index8, ///< 8-bit colour-table indices
    BGR,    ///< blue, green, red
    BGRA,   ///< blue, green, red, alpha
};

/// The grey level of a colour, PixelFormat::Grey8's formula: the one place it is written.
constexpr std::uint8_t GreyLevel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint8_t>((6968 * red + 23434 * green + 2366 * blue) >> 15);
}

/// Converts one row of `width` pixels from `src` into `dst`, PixelBytes(format) bytes a pixel,
/// writing nothing past them. `table` serves the Index sources: 256 entries of 4 bytes, entry i
/// beginning with the pixel of index i in the target format; null for the others.
using PixelRowFn = void (*)(const std::uint8_t* src, std::size_t width, const std::uint8_t* table,
                            std::uint8_t* dst);

template <KernelSet>
struct PixelRowKernel {
    /// The row function from `source` to `format` in this set.
    static PixelRowFn Run(PixelSource source, PixelFormat format);
};

} // namespace orvane
