// Colour tables of palette-indexed bitmaps, and the colours and alphas of the palette indices of
// an image with a tRNS chunk.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/records.h"
#include "chunks/chunk_store.h"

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

/// Blue, green, red, alpha for every index a palette row can hold: the palette rule of the
/// component. Index p takes the colour of entry p (black when p is at or beyond the entries) and
/// the alpha byte p of `trns` when p is below its EffectiveLength, else 255 (opaque).
using PixelTable = std::array<std::uint8_t, 256 * 4>;
PixelTable MakePixelTable(const ChunkView& trns, const std::vector<PNGRGB>& entries);

} // namespace orvane
