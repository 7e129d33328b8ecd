// Colour tables of palette-indexed bitmaps, and the expansion of a palette image with a tRNS
// chunk into 32-bit pixels with alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "chunks/chunk_store.h"
#include "image/records.h"

namespace orvane {

/// One PLTE entry, in file order.
struct PNGRGB {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};

/// The grey ramp for a grey image of `bitDepth` bits: 2, 4, 16 or 256 entries (256 for 8 and
/// 16) with blue = green = red = i x 255 / (entries - 1) and reserved 0. Empty for a depth other
/// than 1, 2, 4, 8 or 16.
std::vector<RGBQUAD> GrayPalette(std::int16_t bitDepth);

/// The entries of the stored "PLTE1": EffectiveLength \ 3 of them, from its first data bytes.
/// Empty when the store holds no "IHDR1" or no "PLTE1".
std::vector<PNGRGB> ReadPalette(const ChunkStore& chunks);

/// The entries as colour-table entries: blue, green, red, 0, in the same order.
std::vector<RGBQUAD> PaletteToQuads(const std::vector<PNGRGB>& entries);

/// Replaces `buffer`, `height` rows of RowStride(width, bitCount) bytes of 1-, 4- or 8-bit
/// palette indices (top row first; the leftmost pixel in the high bits), by width x height x 4
/// bytes of blue, green, red, alpha, top row first. Index p takes the colour of entry p (black
/// when p is at or beyond the entries) and the alpha byte p of `trns` when p is below its
/// EffectiveLength, else 255. Returns false and leaves `buffer` as it was when the bit count is
/// not 1, 4 or 8, a dimension is not positive, `buffer` holds fewer bytes than the rows, or
/// the output would exceed 2^31 - 1 bytes.
/// Throws std::bad_alloc when memory runs out.
bool ApplyTransparency(std::int32_t width, std::int32_t height, std::int16_t bitCount,
                       Bytes& buffer, const PNGCHUNK& trns, const std::vector<PNGRGB>& entries);

} // namespace orvane
