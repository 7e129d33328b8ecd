/*
 * Produces the colour data that indexed and transparent bitmaps need. ReadPalette pulls red,
 * green, blue triples out of the chunk store, and its result can go to PaletteToQuads for a colour
 * table or to MakePixelTable, which merges in the tRNS alphas. GrayPalette works from the bit
 * depth alone. Each returns a new value and nothing is kept between calls.
 */
#include "decode/palette.h"

#include "decode/chunk_data.h"

namespace orvane {

std::vector<RGBQUAD> GrayPalette(std::int16_t bitDepth) {
    int entries = 0;
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
    case 8:
        entries = 1 << bitDepth;
        break;
    case 16:
        entries = 256;
        break;
    default:
        return {};
    }
    // The divisor is 1, 3, 15 or 255, each of which divides 255 exactly, so the ramp always ends
    // at full white: depth 2 has a step of 85 and gives 0, 85, 170, 255.
    const int step = 255 / (entries - 1);
    std::vector<RGBQUAD> ramp(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i * step);
        ramp[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
    }
    return ramp;
}

std::vector<PNGRGB> ReadPalette(const ChunkStore& chunks) {
    if (!HasHeader(chunks)) {
        return {};
    }
    const std::optional<ChunkView> plte = chunks.Find("PLTE1");
    if (!plte) {
        return {};
    }
    // One or two bytes left over after the last whole triple are dropped: 8 bytes make 2 entries.
    const std::size_t count = EffectiveLength(*plte) / 3;
    std::vector<PNGRGB> entries(count);
    for (std::size_t k = 0; k < count; ++k) {
        entries[k] =
            PNGRGB{plte->ChkData[3 * k], plte->ChkData[3 * k + 1], plte->ChkData[3 * k + 2]};
    }
    return entries;
}

std::vector<RGBQUAD> PaletteToQuads(const std::vector<PNGRGB>& entries) {
    std::vector<RGBQUAD> quads(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        quads[k] = RGBQUAD{entries[k].Blue, entries[k].Green, entries[k].Red, 0};
    }
    return quads;
}

// Filling all 256 slots lets a row conversion look up any 8-bit index without a bounds check, even
// one past the palette's end.
PixelTable MakePixelTable(const ChunkView& trns, const std::vector<PNGRGB>& entries) {
    PixelTable table{};
    const std::size_t alphas = EffectiveLength(trns);
    for (std::size_t p = 0; p < 256; ++p) {
        std::uint8_t* pixel = table.data() + 4 * p;
        if (p < entries.size()) {
            pixel[0] = entries[p].Blue;
            pixel[1] = entries[p].Green;
            pixel[2] = entries[p].Red;
        }
        pixel[3] = p < alphas ? trns.ChkData[p] : 255;
    }
    return table;
}

} // namespace orvane
