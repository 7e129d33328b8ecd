// The row conversion kernel family: decode/row_kernels.cpp, built once per kernel set, defines
// RowKernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane {

/// What one row goes through, by colour type and bit depth.
enum class RowConversion {
    Copy,          ///< grey and palette indices of 1, 4 and 8 bits, as stored
    Widen2Bit,     ///< 2-bit samples to one byte (0 to 3) each
    HighByte,      ///< 16-bit grey to its high byte
    SwapRGB8,      ///< RGB to BGR
    SwapRGB16,     ///< RGB high bytes to BGR
    GreyAlpha8,    ///< grey, alpha to grey, grey, grey, alpha
    GreyAlpha16,   ///< the same from the high bytes
    SwapRGBA8,     ///< RGBA to BGRA
    SwapRGBA16,    ///< RGBA high bytes to BGRA
    IndexToPixel1, ///< 1-bit palette indices to blue, green, red, alpha
    IndexToPixel2, ///< 2-bit palette indices, the same
    IndexToPixel4, ///< 4-bit palette indices, the same
    IndexToPixel8, ///< 8-bit palette indices, the same
};

/// Converts one row of `width` pixels from `src` (its `rowBytes` bytes of samples) into `dst`,
/// whose bytes after the pixels stay as they are. `pixels` is a PixelTable's 1024 bytes for the
/// IndexToPixel conversions and may be null for the others.
using ConvertRowFn = void (*)(const std::uint8_t* src, std::size_t width, std::size_t rowBytes,
                              const std::uint8_t* pixels, std::uint8_t* dst);

template <KernelSet>
struct RowKernel {
    /// The row function of `conversion` in this set.
    static ConvertRowFn Run(RowConversion conversion);
};

} // namespace orvane
