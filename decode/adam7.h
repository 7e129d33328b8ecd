// The geometry of Adam7 interlacing: where the seven passes take their pixels from the full
// image, and how their filtered scanlines lie one after another in the inflated data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/records.h"

namespace orvane {

/// One pass: its first column and row in the full image, and the steps between its pixels.
struct Adam7Pass {
    std::uint32_t x0;
    std::uint32_t y0;
    std::uint32_t dx;
    std::uint32_t dy;
};

inline constexpr std::array<Adam7Pass, 7> kAdam7Passes = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

/// Where one pass lies in the inflated data of an interlaced image.
struct PassLayout {
    std::uint64_t width = 0;    ///< pixels in each of its rows; 0 for an empty pass
    std::uint64_t height = 0;   ///< its rows; 0 for an empty pass
    std::uint64_t scanline = 0; ///< bytes of one filtered row, filter byte included; 0 when empty
    std::uint64_t offset = 0;   ///< where its first scanline starts
};

struct InterlacedLayout {
    std::array<PassLayout, 7> passes;
    std::uint64_t size = 0; ///< bytes of all passes' scanlines together
};

/// The passes of the image of header `h` (its Width and Height positive), each pass's scanlines
/// sized by CheckedScanlineLength as an image of the pass's size. A pass of no pixels (an image
/// narrower than its first column or shorter than its first row) has no rows and no filter bytes.
/// Nothing when a pass, or all of them together, would exceed kMaxBufferBytes.
std::optional<InterlacedLayout> Adam7Layout(const PNGHEADER& h);

} // namespace orvane
