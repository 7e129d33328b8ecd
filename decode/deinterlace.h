// The interlaced road through unfiltering: the seven Adam7 passes reconstructed one by one, then
// their pixels placed into the full image, whose rows take the same colour step as the rows of a
// non-interlaced image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"
#include "decode/adam7.h"

namespace orvane {

/// Reconstructs every pass of `data` in place, each as an image of its own (its first row's prior
/// row all zero), with UnfilterInPlace and the kernels of `set`; `unit` is the image's filter
/// unit.
void UnfilterPasses(KernelSet set, std::uint8_t* data, const InterlacedLayout& layout,
                    std::int32_t unit);

/// Writes the full image: `height` rows of `rowBytes` bytes (the raw row length of a
/// non-interlaced image of the same header, samples packed as in the file) at `image`, from the
/// passes of `data` laid out as `layout` gives, each pass row after its filter byte. Rows of
/// samples of fewer than 8 bits are cleared first, so the bits after the last pixel are 0; rows of
/// whole-byte pixels are written in full. `bitsPerPixel` is 1, 2, 4, 8, 16, 24, 32, 48 or 64.
void Deinterlace(const std::uint8_t* data, const InterlacedLayout& layout,
                 std::uint32_t bitsPerPixel, std::uint8_t* image, std::size_t rowBytes,
                 std::size_t height);

} // namespace orvane
