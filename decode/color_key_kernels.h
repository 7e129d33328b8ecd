// The colour-key row kernel family: decode/color_key_kernels.cpp, built once per kernel set,
// defines KeyedRowKernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane {

/// The key at the file's bit depth: `grey` for colour type 0, `red`, `green`, `blue` for 2.
struct ColorKey {
    std::uint16_t grey = 0;
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

/// The keyed conversions that a PixelTable cannot serve.
enum class KeyedConversion {
    Grey16, ///< 16-bit grey, compared in full, to its high byte three times and alpha
    RGB8,   ///< RGB to blue, green, red, alpha
    RGB16,  ///< 16-bit RGB, compared in full, to its high bytes as blue, green, red, alpha
};

/// Converts one row of `width` pixels from `src` into the 4 x width bytes at `dst`: alpha 0
/// where a pixel equals `key`, 255 elsewhere.
using KeyedRowFn = void (*)(const std::uint8_t* src, std::size_t width, const ColorKey& key,
                            std::uint8_t* dst);

template <KernelSet>
struct KeyedRowKernel {
    /// The row function of `conversion` in this set.
    static KeyedRowFn Run(KeyedConversion conversion);
};

} // namespace orvane
